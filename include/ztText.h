/* Text nodes: leaves holding an ordered list of strings (text laid out
 * with a font), much as a geode holds geometry sets. The bound is the
 * union of the strings' boxes; the cull hands each string to the culler.
 * The node holds one reference on each string per entry.
 *
 * The intersection visit tests the bound (with ZTSS_BOUND_HITS it records
 * hits on the bounding sphere), then, with segment-set mode ZTSS_TRIS or
 * ZTSS_BOX, meets the strings' characters in list order, each string
 * taking part only where its intersection mask meets the request's. A
 * hit is judged and recorded as a geode's are: with the text node, its
 * path, the transform and the string and character it lies on.
 *
 * Compiles as C and as C++ (in C a ztText is an opaque struct). */
#ifndef ZT_TEXT_H
#define ZT_TEXT_H

#include <ztNode.h>
#include <ztString.h>

#ifdef __cplusplus

#include <ztValueList.h>

class ZTDLLEXPORT ztText : public ztNode {
public:
    enum { UPDATE_STRINGS = 70 };

    /* An empty text in the current buffer. */
    ztText();
    ztText(const ztText *src, ztBuffer *buffer);
    /* Releases every string. */
    ~ztText() override;

    static void init();
    static ztType *getClassType() { return classType; }

    ztString *nb_getString(int i) const
    {
        return i >= 0 && i < strings.count ? static_cast<ztString *>(strings[i]) : NULL;
    }
    int nb_getNumStrings() const { return strings.count; }

    /* Mode 0 (a buffer copy): src's strings, referenced; other modes copy
     * nothing of the text's own. */
    void zt_copy(const ztText *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    /* A text takes no transform: 1. */
    int nb_flatten(ztTraverser *trav) override;
    /* ZTTRAV_STOP when every segment has terminated. */
    int nb_intersect(_ztIsector *isector) override;
    void nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

    /* ---- virtual operations after ztNode's, in slot order ----
     * Each answers 1 when done, 0 when the string is not in the list, -1
     * after a warning for a NULL string or a bad index. */
    virtual int nb_addString(ztString *str);
    /* Before position i (0 .. count). */
    virtual int nb_insertString(int i, ztString *str);
    virtual int nb_replaceString(ztString *oldStr, ztString *newStr);
    virtual int nb_removeString(ztString *str);

    _ztVoidList strings;

protected:
    static ztType *classType;

private:
    void zt_changed();
    void zt_releaseStrings();
    void zt_takeStrings(const ztText *src);
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_TEXT_TYPEDEF
#define ZT_TEXT_TYPEDEF
typedef struct ztText ztText;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztText *ztNewText(void);
extern ZTDLLEXPORT ztType *ztGetTextClassType(void);
extern ZTDLLEXPORT int ztAddString(ztText *text, ztString *str);
extern ZTDLLEXPORT int ztInsertString(ztText *text, int i, ztString *str);
extern ZTDLLEXPORT int ztReplaceString(ztText *text, ztString *oldStr, ztString *newStr);
extern ZTDLLEXPORT int ztRemoveString(ztText *text, ztString *str);
extern ZTDLLEXPORT ztString *ztGetString(const ztText *text, int i);
extern ZTDLLEXPORT int ztGetNumStrings(const ztText *text);

ZT_EXTERN_C_END

#endif /* ZT_TEXT_H */

/* Morphs: groups that blend vertex data. For each attribute a morph
 * computes, once per application traversal, the weighted sum of several
 * source arrays into a destination array (typically the coordinates,
 * normals, colours or texture coordinates of a geometry set below it).
 * A source is dense (its elements in order) or sparse (an index list
 * names the destination element of each of its elements).
 *
 * Every count and index given to nb_setAttr is checked against the
 * destination, so a record can never write past it.
 *
 * Compiles as C and as C++ (in C a ztMorph is an opaque struct). */
#ifndef ZT_MORPH_H
#define ZT_MORPH_H

#include <ztGroup.h>

#ifdef __cplusplus

#include <ztSList.h>

/* One attribute of a morph. */
struct _MorphAttr {
    int floatsPerElt;
    int dstIsCBuf;      /* the destination is a ztCycleBuffer */
    void *dst;          /* float array, or a ztCycleBuffer */
    int numElts;
    float *weights;     /* numSrcs floats, shared by every copy */
    int numSrcs;
    float **srcs;
    unsigned short **indexLists; /* or NULL; a NULL entry: a dense source */
    int *counts;                 /* or NULL: every source has numElts */
};

struct _ztMorphAttrFamily {
    static constexpr const char *name = "SList";
    static _MorphAttr empty() { return _MorphAttr(); }
    static bool same(const _MorphAttr &a, const _MorphAttr &b)
    {
        return a.dst == b.dst && a.weights == b.weights && a.srcs == b.srcs;
    }
};

class _ztMorphAttrList : public _ztSList<_MorphAttr, _ztMorphAttrFamily> {
public:
    explicit _ztMorphAttrList(int n = 2) : _ztSList(n) {}
    void set(int i, const _MorphAttr &a)
    {
        _MorphAttr previous;
        zt_set(i, a, &previous);
    }
};

class ZTDLLEXPORT ztMorph : public ztGroup {
public:
    enum { UPDATE_ATTRS = 111 };

    /* A morph without attributes in the current buffer. */
    ztMorph();
    ztMorph(const ztMorph *src, ztBuffer *buffer);
    /* Releases every record: its destination, weights, arrays, sources
     * and index lists. */
    ~ztMorph() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Sets attribute index (the list grows as needed): numSrcs sources of
     * numElts elements of floatsPerElt floats (counts[s] elements each
     * when counts is given), sparse where indexLists[s] is given, summed
     * into dst (NULL: a new cycle buffer). The weights start as 1 for
     * source 0 and 0 for the others. Answers 1, or -1 after a warning for
     * a negative index, negative counts, sizes that overflow, a source
     * longer than the destination, an index at or past its element count,
     * or a destination or source block smaller than its elements. */
    int nb_setAttr(int index, int floatsPerElt, int numElts, void *dst, int numSrcs,
                   float *srcs[], unsigned short *indexLists[], int counts[]);
    int nb_getNumAttrs() const { return attrs.count; }
    /* Source s of attribute index, its index list and element count;
     * answers the floats per element (-1 and a warning for bad indexes). */
    int nb_getSrc(int index, int s, float **src, unsigned short **indexList, int *count) const;
    /* -1 and a warning for an index outside the attributes. */
    int nb_getNumSrcs(int index) const;
    void *nb_getDst(int index) const;
    /* Copies the sources' weights (index < 0: into every attribute):
     * 1, 0 for an attribute without sources, -1 for an index past them. */
    int nb_setWeights(int index, const float weights[]);
    int nb_getWeights(int index, float weights[]) const;
    /* One blending pass over every attribute; allocates nothing. */
    void nb_evaluate();

    /* Mode 1: the group's node part; both modes share src's records. */
    void zt_copy(const ztMorph *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    int needsApp() override { return 1; }
    using ztGroup::nb_clone;
    ztNode *nb_clone() override;
    /* Evaluates in place of visiting the children. */
    int app(ztTraverser *trav) override;

    _ztMorphAttrList attrs;

protected:
    static ztType *classType;

private:
    void zt_takeRecords(const ztMorph *src);
    void zt_releaseRecords();
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_MORPH_TYPEDEF
#define ZT_MORPH_TYPEDEF
typedef struct ztMorph ztMorph;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztMorph *ztNewMorph(void);
extern ZTDLLEXPORT ztType *ztGetMorphClassType(void);
extern ZTDLLEXPORT int ztMorphAttr(ztMorph *morph, int index, int floatsPerElt, int numElts,
                                   void *dst, int numSrcs, float **srcs,
                                   unsigned short **indexLists, int *counts);
extern ZTDLLEXPORT int ztGetMorphNumAttrs(const ztMorph *morph);
extern ZTDLLEXPORT int ztGetMorphSrc(const ztMorph *morph, int index, int src, float **srcs,
                                     unsigned short **indexList, int *count);
extern ZTDLLEXPORT int ztGetMorphNumSrcs(const ztMorph *morph, int index);
extern ZTDLLEXPORT void *ztGetMorphDst(const ztMorph *morph, int index);
extern ZTDLLEXPORT int ztMorphWeights(ztMorph *morph, int index, float *weights);
extern ZTDLLEXPORT int ztGetMorphWeights(const ztMorph *morph, int index, float *weights);
extern ZTDLLEXPORT void ztEvaluateMorph(ztMorph *morph);

ZT_EXTERN_C_END

#endif /* ZT_MORPH_H */

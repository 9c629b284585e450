/* ztColortable: a table of RGBA colours that stands in for a geometry
 * set's colours while colour-table mode is on (ZTSTATE_COLORTABLE holds
 * the table, ZTSTATE_ENCOLORTABLE switches it on): the set's colour
 * indices select table entries. Applying a table sends nothing to
 * OpenGL; it makes the table's colours the process-wide current colour
 * array ztCurCtab.
 *
 * Compiles as C and as C++ (in C a ztColortable is an opaque struct). */
#ifndef ZT_COLORTABLE_H
#define ZT_COLORTABLE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztVec4.h>

#ifdef __cplusplus
class ztColortable;
#else
typedef struct ztColortable ztColortable;
#endif

/* Entries of a table made without a size. */
#define ZTCTAB_DEFAULT_SIZE 256

#ifdef __cplusplus

class ZTDLLEXPORT ztColortable : public ztObject {
public:
    /* A table of 256 (or n) entries, every entry (0, 0, 0, 0). A negative
     * size is refused with a warning and gives an empty table. */
    ztColortable();
    explicit ztColortable(int n);
    /* Forgets itself in every context state (and as ztCurCtab), then
     * releases its colours. */
    ~ztColortable() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* 1 when index lies in 0..size-1 (the entry stored or copied out),
     * else 0 and nothing changes. */
    int setColor(int index, const ztVec4 &rgba);
    int getColor(int index, ztVec4 &rgba) const;
    ztVec4 *getColors() const { return colors; }
    int getCtabSize() const { return size; }

    /* Records into the open display list, else qv_apply(). */
    void apply();
    /* Makes this table the current one (ztCurCtab its colours) under the
     * state protocol. */
    void qv_apply();

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- fields ---- */
    ztVec4 *colors; /* size entries, a reference-counted block */
    int size;

protected:
    static ztType *classType;

private:
    void qv_allocColors(int n);
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztColortable *ztNewCtab(int n, void *arena);
extern ZTDLLEXPORT ztType *ztGetCtabClassType(void);
extern ZTDLLEXPORT int ztGetCtabSize(const ztColortable *ctab);
extern ZTDLLEXPORT int ztCtabColor(ztColortable *ctab, int index, const ztVec4 *rgba);
extern ZTDLLEXPORT int ztGetCtabColor(const ztColortable *ctab, int index, ztVec4 *rgba);
extern ZTDLLEXPORT ztVec4 *ztGetCtabColors(const ztColortable *ctab);
extern ZTDLLEXPORT void ztApplyCtab(ztColortable *ctab);
/* The global geometry state's colour table. */
extern ZTDLLEXPORT ztColortable *ztGetCurCtab(void);

ZT_EXTERN_C_END

#endif /* ZT_COLORTABLE_H */

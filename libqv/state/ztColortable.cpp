// Colour tables: a block of RGBA entries that stands in for geometry
// sets' colours while colour-table mode is on. Applying one sends nothing
// to OpenGL: its colours become the current colour array ztCurCtab.
#include <ztColortable.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>

#include "runtime/classes.h"
#include "state/attrclass.h"

#include <string.h>

ztType *ztColortable::classType = NULL;

// Repeated calls return at once, so the constructor and other callers may run it freely. The base
// class is initialised before this class asks for its type.
void ztColortable::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_COLORTABLE);
}

QV_CLASS_INIT(QV_CLASS_COLORTABLE, ztColortable::init)

namespace {

const qvAttrClass<ztColortable> colortableClass(ZTSTATE_COLORTABLE);

// The hook table knows attributes only as void pointers, so the argument must really point to a
// ztColortable; nothing checks it here.
ztVec4 *colorsOf(void *ctab) { return static_cast<ztColortable *>(ctab)->getColors(); }

// The object exists for its constructor alone, which fills in the hook during static
// initialisation.
struct ColortableHooks {
    ColortableHooks() { _qvStateHooks.colortableColors = colorsOf; }
} colortableHooks;

} // namespace

/* ---------------- construction ---------------- */

ztColortable::ztColortable() : ztColortable(ZTCTAB_DEFAULT_SIZE) {}

ztColortable::ztColortable(int n)
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    colors = NULL;
    size = 0;
    // qv_allocColors casts the count to unsigned, so -1 would ask for 4294967295 entries; a
    // negative size becomes an empty table instead.
    if (n < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztColortable() Bad size %d.", n);
        n = 0;
    }
    qv_allocColors(n);
}

ztColortable::~ztColortable()
{
    // The NULL test keeps a table without a block from matching a NULL ztCurCtab. The answer is
    // taken before the state forgets this table, and ztCurCtab is cleared before the block is
    // given up, so it is not left pointing at freed memory.
    bool current = colors != NULL && ztCurCtab == colors;
    _ztStateForgetAttr(this);
    if (current)
        ztCurCtab = NULL;
    ztMemory::unrefDelete(colors);
    colors = NULL;
}

// A new zero-filled block of n entries in this table's arena, referenced;
// the table is empty when none can be had.
void ztColortable::qv_allocColors(int n)
{
    colors = (ztVec4 *)ztMemory::calloc((unsigned int)n, sizeof(ztVec4), getArena());
    if (colors != NULL)
        ztMemory::ref(colors);
    // A size of 0 after a failed allocation makes setColor and getColor refuse every index, so
    // neither reaches the NULL block.
    size = colors != NULL ? n : 0;
}

/* ---------------- entries ---------------- */

int ztColortable::setColor(int index, const ztVec4 &rgba)
{
    if (index < 0 || index >= size)
        return 0;
    // When this table is current, ztCurCtab points at this same block, so the new colour shows
    // there without another apply.
    colors[index] = rgba;
    return 1;
}

int ztColortable::getColor(int index, ztVec4 &rgba) const
{
    // On a bad index the caller's rgba is left untouched.
    if (index < 0 || index >= size)
        return 0;
    rgba = colors[index];
    return 1;
}

/* ---------------- apply ---------------- */

void ztColortable::apply()
{
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_COLORTABLE), this);
    else
        qv_apply();
}

void ztColortable::qv_apply()
{
    // Counted before the tests below, so a call that changes nothing still counts as a call.
    qvCountCall(QV_STAT_COLORTABLES);
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_COLORTABLE))
        return;
    // The test is on the table's address, so applying the current table again does not refresh
    // ztCurCtab unless qvForcing is set. That is why copy must move ztCurCtab itself when it
    // replaces the block.
    if (g->colortable != this || qvForcing) {
        ztCurCtab = colors;
        g->colortable = this;
        qvCountChange(QV_STAT_COLORTABLES);
    }
}

/* ---------------- compare, copy, print ---------------- */

int ztColortable::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztColortable *o = static_cast<const ztColortable *>(other);
    // Tables of equal size sharing one block, or both without one, are equal here; r is 0 at that
    // point.
    if ((r = qvIntOrder(size, o->size)) != 0 || colors == o->colors)
        return r;
    if (colors == NULL || o->colors == NULL)
        return colors == NULL ? -1 : 1;
    // Four floats per entry: a table of 3 colours compares 12.
    return qvCompareFloats(&colors[0][0], &o->colors[0][0], 4 * size);
}

int ztColortable::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    const ztColortable *s = static_cast<const ztColortable *>(src);
    if (s == this)
        return 1;
    int n = s->size;
    // A block that is large enough is kept: copying 5 entries into a block of 8 needs 80 of its
    // 128 bytes and only lowers size.
    if (colors == NULL || ztMemory::getSize(colors) < (unsigned int)n * sizeof(ztVec4)) {
        // The current colour array follows the table to its new block.
        ztVec4 *old = colors;
        bool current = (old != NULL && ztCurCtab == old) ||
                       (ztCurGState != NULL && ztCurGState->colortable == this);
        qv_allocColors(n);
        if (current)
            ztCurCtab = colors;
        // The old block is released last, once ztCurCtab no longer points at it.
        ztMemory::unrefDelete(old);
    } else {
        size = n;
    }
    // After a failed allocation size is 0, which keeps memcpy away from the NULL block.
    if (size > 0)
        memcpy(colors, s->colors, size * sizeof(ztVec4));
    return 1;
}

int ztColortable::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    fprintf(f ? f : stderr, "%sztColortable: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

// Fonts: a glyph set and a spacing vector per character code, the font's
// box, geometry state, name and modes, and the geometry state all fonts
// share.
#include <ztFont.h>
#include <ztMaterial.h>
#include <ztNotify.h>

#include "geoset/gsprivate.h"
#include "runtime/classes.h"
#include "state/attrclass.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

// Keeps a font as two parallel tables indexed by character code, with numChars as the count of
// codes that callers can see. The per-character setters go through qv_cover, which raises numChars
// with qv_setNumChars when a code lies beyond it, while the getters answer NULL there. Glyph sets
// and the font's own geometry state are held by reference count; the box, the spacing and the name
// are copied in. classType comes from init, and defaultGState is made while the first font is
// constructed; both are static and serve all fonts.
ztType *ztFont::classType = NULL;
ztGeoState *ztFont::defaultGState = NULL;

void ztFont::init()
{
    // The type pointer doubles as the done flag, so a repeated call returns at once. The parent
    // class is set up before this one.
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_FONT);
}

QV_CLASS_INIT(QV_CLASS_FONT, ztFont::init)

namespace {

const int initialChars = 128;

// The shared geometry state: lit, the front material tracking ambient and
// diffuse colour. Made once, in the shared arena, and never released.
void makeDefaultGState()
{
    if (ztFont::defaultGState != NULL)
        return;
    ztGeoState *gs = new ztGeoState();
    ztMaterial *mtl = new ztMaterial();
    // If either object is missing, both are given up and defaultGState stays NULL, so the next
    // font constructed tries again.
    if (gs == NULL || mtl == NULL) {
        ztMemory::checkDelete(gs);
        ztMemory::checkDelete(mtl);
        return;
    }
    mtl->setColorMode(ZTMTL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    gs->setAttr(ZTSTATE_FRONTMTL, mtl);
    gs->setMode(ZTSTATE_ENLIGHTING, 1);
    // This extra reference belongs to the static pointer, so users that ref and later unref the
    // state cannot bring its count down to zero.
    gs->ref();
    ztFont::defaultGState = gs;
}

void illegal(const char *what, int token)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztFont::%s 0x%x\n", what, token);
}

// Orders two objects by their own comparison; a missing one first.
int compareObjects(const ztObject *a, const ztObject *b)
{
    if (a == b)
        return 0;
    if (a == NULL)
        return -1;
    if (b == NULL)
        return 1;
    return a->compare(b);
}

} // namespace

/* ---------------- construction ---------------- */

ztFont::ztFont()
{
    // The late set-up waits until ztObject has its own type, since this class is registered after
    // its parent.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    index = 0;
    numChars = initialChars;
    returnChar = 0;
    name = (char *)ztMemory::malloc(12, getArena());
    if (name != NULL)
        snprintf(name, 12, "font_%d", index);
    makeDefaultGState();
    // A new font has no geometry state of its own; the shared default is made above but not
    // attached.
    gstate = NULL;
    charGSets = new (getArena()) ztList(ZTLIST_ELT_SIZE, initialChars);
    if (charGSets != NULL)
        charGSets->setNum(initialChars);
    charSpacing = (ztVec3 *)ztMemory::calloc(initialChars, sizeof(ztVec3), getArena());
    // Counts the vectors really allocated. It stays 0 after a failed allocation, so getCharSpacing
    // answers NULL and does not index a missing array.
    spacingLen = charSpacing != NULL ? initialChars : 0;
    spacing[0] = 1.0f;
    spacing[1] = spacing[2] = 0.0f;
    bbox[0] = bbox[1] = bbox[2] = 0.0f;
    bbox[3] = bbox[4] = bbox[5] = 1.0f;
    val0 = 1.0f;
    mode0 = 0;
}

ztFont::~ztFont()
{
    // The loop runs to the list's own length and not to numChars, because lowering the count
    // leaves the glyph sets above it in the list, still referenced.
    if (charGSets != NULL) {
        for (int c = 0; c < charGSets->num; c++)
            ztMemory::unrefDelete(charGSets->array[c]);
        ztMemory::checkDelete(charGSets);
    }
    ztMemory::unrefDelete(gstate);
    ztMemory::free(charSpacing);
    ztMemory::free(name);
}

/* ---------------- characters ---------------- */

void ztFont::qv_setNumChars(int n)
{
    // Storage only grows. A smaller n just lowers numChars, so going from 128 to 10 and back to
    // 128 shows the old entries again. Added vectors are zero thanks to calloc, and a failed
    // allocation returns with numChars unchanged, which is how qv_cover notices it.
    if (n > spacingLen) {
        ztVec3 *grown = (ztVec3 *)ztMemory::calloc((unsigned int)n, sizeof(ztVec3), getArena());
        if (grown == NULL)
            return;
        if (charSpacing != NULL)
            memcpy(grown, charSpacing, (size_t)spacingLen * sizeof(ztVec3));
        ztMemory::free(charSpacing);
        charSpacing = grown;
        spacingLen = n;
    }
    numChars = n;
}

// Makes code c usable by raising the count to c + 1 where needed: code 200 in a font of 128
// characters gives 201. Only the upper bound is tested, so callers must turn negative codes away
// first.
bool ztFont::qv_cover(int c, const char *caller)
{
    if (c > ZTFONT_MAX_CODE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztFont::%s() Character code %d out of range 0-%d.", caller, c,
                 ZTFONT_MAX_CODE);
        return false;
    }
    if (c >= numChars)
        qv_setNumChars(c + 1);
    return c < numChars;
}

void ztFont::setCharGSet(int c, ztGeoSet *g)
{
    if (c < 0 || charGSets == NULL || !qv_cover(c, "setCharGSet"))
        return;
    ztGeoSet *old = (ztGeoSet *)charGSets->get(c);
    // Past the list's length the font holds no reference, so whatever get returned there must not
    // be unreferenced below.
    if (c >= charGSets->num)
        old = NULL;
    if (old == g)
        return;
    // The reference is taken before the list stores the pointer and is given back if the store
    // fails. The old set loses its reference only once the new one is in place.
    ztMemory::ref(g);
    charGSets->set(c, g);
    if (charGSets->get(c) != g) { // the list could not grow
        ztMemory::unref(g);
        return;
    }
    ztMemory::unref(old);
}

ztGeoSet *ztFont::getCharGSet(int c) const
{
    if (c < 0 || c >= numChars || charGSets == NULL || c >= charGSets->num)
        return NULL;
    return (ztGeoSet *)charGSets->array[c];
}

void ztFont::setCharSpacing(int c, const ztVec3 &v)
{
    if (c < 0 || !qv_cover(c, "setCharSpacing"))
        return;
    charSpacing[c] = v;
}

// The result points into the font's own array, which qv_setNumChars frees when it grows, so it
// must not be kept across a call that may add characters.
const ztVec3 *ztFont::getCharSpacing(int c) const
{
    if (c < 0 || c >= numChars || c >= spacingLen)
        return NULL;
    return &charSpacing[c];
}

/* ---------------- modes, attributes, value ---------------- */

void ztFont::setMode(int mode, int value)
{
    switch (mode) {
    case 0:
        mode0 = value;
        break;
    case ZTFONT_NUM_CHARS:
        // The limit is one above the highest code because this is a count: codes 0 to
        // ZTFONT_MAX_CODE need ZTFONT_MAX_CODE + 1 entries.
        if (value < 0 || value > ZTFONT_MAX_CODE + 1) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztFont::setMode() Character count %d out of range 0-%d.", value,
                     ZTFONT_MAX_CODE + 1);
            return;
        }
        qv_setNumChars(value);
        break;
    case ZTFONT_RETURN_CHAR:
        returnChar = value;
        break;
    default:
        illegal("setMode - illegal Mode", mode);
        break;
    }
}

int ztFont::getMode(int mode) const
{
    switch (mode) {
    case 0:
        return mode0;
    case ZTFONT_NUM_CHARS:
        return numChars;
    case ZTFONT_RETURN_CHAR:
        return returnChar;
    default:
        illegal("getMode - illegal Mode", mode);
        // A stored mode or return character may also be -1, so the result alone does not prove
        // that the mode was illegal.
        return -1;
    }
}

// What value must point to depends on attr: a ztGeoState, the box's six floats, the spacing's
// three, or a C string. A NULL name clears the name, while a NULL box or spacing is refused
// because memcpy would read through it.
void ztFont::setAttr(int attr, void *value)
{
    switch (attr) {
    case ZTFONT_GSTATE:
        qv::gsHold(gstate, (ztGeoState *)value);
        break;
    case ZTFONT_BBOX:
    case ZTFONT_SPACING:
        if (value == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFont::setAttr() NULL %s.",
                     attr == ZTFONT_BBOX ? "box" : "spacing");
            return;
        }
        if (attr == ZTFONT_BBOX)
            memcpy(bbox, value, sizeof bbox);
        else
            memcpy(spacing, value, sizeof spacing);
        break;
    case ZTFONT_NAME: {
        // Copied before the old name goes: value may be the name itself.
        char *copied = value != NULL ? ztMemory::strdup((const char *)value) : NULL;
        ztMemory::free(name);
        name = copied;
        break;
    }
    default:
        illegal("setAttr - illegal Attr", attr);
        break;
    }
}

// Box, spacing and name come back as pointers to the font's own storage, so writing through them
// changes the font. The name pointer is dead after the next ZTFONT_NAME set.
void *ztFont::getAttr(int attr) const
{
    switch (attr) {
    case ZTFONT_GSTATE:
        return gstate;
    case ZTFONT_BBOX:
        return (void *)bbox;
    case ZTFONT_SPACING:
        return (void *)spacing;
    case ZTFONT_NAME:
        return name;
    default:
        illegal("getAttr - illegal Attr", attr);
        return NULL;
    }
}

void ztFont::setVal(int which, float value)
{
    if (which != 0) {
        illegal("setVal - illegal Val", which);
        return;
    }
    val0 = value;
}

float ztFont::getVal(int which) const
{
    if (which != 0) {
        illegal("getVal - illegal Val", which);
        return -1.0f;
    }
    return val0;
}

/* ---------------- object operations ---------------- */

int ztFont::compare(const ztMemory *other) const
{
    // The cast below is reached only when the parent comparison finds no difference; after that
    // the first differing field decides the order.
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztFont *o = static_cast<const ztFont *>(other);
    if ((r = qvCompareFloats(&val0, &o->val0, 1)) != 0)
        return r;
    if ((r = qvIntOrder(mode0, o->mode0)) != 0)
        return r;
    if ((r = qvCompareFloats(bbox, o->bbox, 6)) != 0)
        return r;
    if ((r = compareObjects(gstate, o->gstate)) != 0)
        return r;
    if ((r = qvCompareFloats(spacing, o->spacing, 3)) != 0)
        return r;
    // Equal pointers, two NULLs included, skip the string test. A missing name sorts after a
    // present one, the reverse of compareObjects, and strcmp's result is reduced to -1 or 1.
    if (name != o->name) {
        if (name == NULL)
            return 1;
        if (o->name == NULL)
            return -1;
        if ((r = strcmp(name, o->name)) != 0)
            return r < 0 ? -1 : 1;
    }
    int n = numChars < o->numChars ? numChars : o->numChars;
    for (int c = 0; c < n; c++) {
        if ((r = compareObjects(getCharGSet(c), o->getCharGSet(c))) != 0)
            return r;
        const ztVec3 *a = getCharSpacing(c), *b = o->getCharSpacing(c);
        if ((r = qvCompareFloats(&(*a)[0], &(*b)[0], 3)) != 0)
            return r;
    }
    return 0;
}

int ztFont::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFont::copy() - unimplemented");
    return 0;
}

int ztFont::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    // NULL arguments are replaced before use, since passing NULL for %s is undefined; a missing
    // name is printed as an empty one for the same reason.
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztFont: %p(%s)\n", prefix, (const void *)this, name ? name : "");
    return 1;
}

// The flat C interface of strings: checks the string, then forwards.
#include <ztString.h>

#include "runtime/capi.h"

// Carries a string object across the C boundary: the caller builds it in an arena, gives it a
// font, text, colour, spacing scale, matrix and state, then draws, flattens or intersects it.
// Getters that yield one value return it, with a fixed answer for a failed check, while those that
// yield several write through the caller's pointers. Text travels as an untyped pointer, so
// nothing here looks at its character width.
extern "C" ztString *ztNewString(void *arena) { return new (arena) ztString(); }

extern "C" ztType *ztGetStringClassType(void) { return ztString::getClassType(); }

extern "C" int ztGetStringStringLength(const ztString *str)
{
    // Length 0 on failure means that a loop over the characters bounded by this result runs no
    // times.
    ZT_CHECK_TYPE(str, ztString, 0);
    return str->getStringLength();
}

extern "C" void ztStringMode(ztString *str, int mode, int value)
{
    ZT_CHECK_TYPE(str, ztString);
    str->setMode(mode, value);
}

extern "C" int ztGetStringMode(const ztString *str, int mode)
{
    ZT_CHECK_TYPE(str, ztString, -1);
    return str->getMode(mode);
}

extern "C" void ztStringFont(ztString *str, ztFont *font)
{
    ZT_CHECK_TYPE(str, ztString);
    ZT_CHECK_ARG(font, ztFont);
    str->setFont(font);
}

extern "C" ztFont *ztGetStringFont(const ztString *str)
{
    ZT_CHECK_TYPE(str, ztString, NULL);
    return str->getFont();
}

extern "C" void ztStringString(ztString *str, const void *s)
{
    ZT_CHECK_TYPE(str, ztString);
    str->setString(s);
}

extern "C" const void *ztGetStringString(const ztString *str)
{
    ZT_CHECK_TYPE(str, ztString, NULL);
    return str->getString();
}

extern "C" ztGeoSet *ztGetStringCharGSet(const ztString *str, int i)
{
    ZT_CHECK_TYPE(str, ztString, NULL);
    return str->getCharGSet(i);
}

extern "C" const ztVec3 *ztGetStringCharPos(const ztString *str, int i)
{
    ZT_CHECK_TYPE(str, ztString, NULL);
    return str->getCharPos(i);
}

extern "C" void ztStringSpacingScale(ztString *str, float x, float y, float z)
{
    ZT_CHECK_TYPE(str, ztString);
    str->setSpacingScale(x, y, z);
}

extern "C" void ztGetStringSpacingScale(const ztString *str, float *x, float *y, float *z)
{
    // With no return value, a failed check is not reported and x, y and z are left unwritten;
    // callers who need to notice should set them beforehand.
    ZT_CHECK_TYPE(str, ztString);
    str->getSpacingScale(x, y, z);
}

extern "C" void ztStringGState(ztString *str, ztGeoState *gstate)
{
    ZT_CHECK_TYPE(str, ztString);
    ZT_CHECK_ARG(gstate, ztGeoState);
    str->setGState(gstate);
}

extern "C" ztGeoState *ztGetStringGState(const ztString *str)
{
    ZT_CHECK_TYPE(str, ztString, NULL);
    return str->getGState();
}

extern "C" void ztStringColor(ztString *str, float r, float g, float b, float a)
{
    ZT_CHECK_TYPE(str, ztString);
    str->setColor(r, g, b, a);
}

extern "C" void ztGetStringColor(const ztString *str, float *r, float *g, float *b, float *a)
{
    ZT_CHECK_TYPE(str, ztString);
    str->getColor(r, g, b, a);
}

extern "C" void ztStringBBox(ztString *str, const ztBox *box)
{
    ZT_CHECK_TYPE(str, ztString);
    // The box is handed over as a pointer without a test, unlike the matrix below, which has to be
    // dereferenced here.
    str->setBBox(box);
}

extern "C" const ztBox *ztGetStringBBox(const ztString *str)
{
    ZT_CHECK_TYPE(str, ztString, NULL);
    return str->getBBox();
}

extern "C" void ztStringMat(ztString *str, const ztMatrix *m)
{
    ZT_CHECK_TYPE(str, ztString);
    // The method takes a matrix rather than a pointer, so NULL must be caught before the
    // dereference; the string then keeps its matrix.
    if (m != NULL)
        str->setMat(*m);
}

extern "C" void ztGetStringMat(const ztString *str, ztMatrix *m)
{
    ZT_CHECK_TYPE(str, ztString);
    // The caller's matrix is filled in place through the dereferenced pointer; NULL skips the
    // call.
    if (m != NULL)
        str->getMat(*m);
}

extern "C" void ztStringIsectMask(ztString *str, unsigned int mask, int setMode, int bitOp)
{
    ZT_CHECK_TYPE(str, ztString);
    str->setIsectMask(mask, setMode, bitOp);
}

extern "C" unsigned int ztGetStringIsectMask(const ztString *str)
{
    ZT_CHECK_TYPE(str, ztString, 0);
    return str->getIsectMask();
}

extern "C" void ztDrawString(ztString *str)
{
    ZT_CHECK_TYPE(str, ztString);
    str->draw();
}

extern "C" void ztFlattenString(ztString *str)
{
    ZT_CHECK_TYPE(str, ztString);
    str->flatten();
}

extern "C" int ztStringIsectSegs(ztString *str, ztSegSet *segs, ztHit **hits[])
{
    ZT_CHECK_TYPE(str, ztString, -1);
    // The segment set and the hit array are both checked before any intersection starts, and each
    // failure gives the same -1, so the result does not tell which argument was refused.
    ZT_CHECK(segs, ztSegSet, -1);
    ZT_CHECK(hits, ztHit **, -1);
    return str->isect(segs, hits);
}

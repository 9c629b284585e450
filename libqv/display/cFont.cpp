// The flat C interface of fonts: checks the font, then forwards.
#include <ztFont.h>

#include "runtime/capi.h"

// Lets C callers hold a font as a pointer: one function builds it with the arena form of new, and
// the others act on that pointer. Setters and getters pair up on the same selector (c, attr, which
// or mode), which is passed on unread, so its range is for the class to judge.
extern "C" ztFont *ztNewFont(void *arena) { return new (arena) ztFont(); }

extern "C" ztType *ztGetFontClassType(void) { return ztFont::getClassType(); }

extern "C" void ztFontCharGSet(ztFont *font, int c, ztGeoSet *gset)
{
    ZT_CHECK_TYPE(font, ztFont);
    ZT_CHECK_ARG(gset, ztGeoSet);
    font->setCharGSet(c, gset);
}

extern "C" ztGeoSet *ztGetFontCharGSet(const ztFont *font, int c)
{
    ZT_CHECK_TYPE(font, ztFont, NULL);
    return font->getCharGSet(c);
}

extern "C" void ztFontCharSpacing(ztFont *font, int c, const ztVec3 *spacing)
{
    ZT_CHECK_TYPE(font, ztFont);
    // The spacing is dereferenced here to call the method, so it is tested first; a NULL spacing
    // leaves the font as it was.
    if (spacing != NULL)
        font->setCharSpacing(c, *spacing);
}

extern "C" const ztVec3 *ztGetFontCharSpacing(const ztFont *font, int c)
{
    ZT_CHECK_TYPE(font, ztFont, NULL);
    return font->getCharSpacing(c);
}

extern "C" void ztFontAttr(ztFont *font, int attr, void *value)
{
    ZT_CHECK_TYPE(font, ztFont);
    font->setAttr(attr, value);
}

extern "C" void *ztGetFontAttr(const ztFont *font, int attr)
{
    ZT_CHECK_TYPE(font, ztFont, NULL);
    return font->getAttr(attr);
}

extern "C" void ztFontVal(ztFont *font, int which, float value)
{
    ZT_CHECK_TYPE(font, ztFont);
    font->setVal(which, value);
}

extern "C" float ztGetFontVal(const ztFont *font, int which)
{
    // A failed check answers -1.0f, so a caller should not read that value as a plain setting.
    ZT_CHECK_TYPE(font, ztFont, -1.0f);
    return font->getVal(which);
}

extern "C" void ztFontMode(ztFont *font, int mode, int value)
{
    ZT_CHECK_TYPE(font, ztFont);
    font->setMode(mode, value);
}

extern "C" int ztGetFontMode(const ztFont *font, int mode)
{
    ZT_CHECK_TYPE(font, ztFont, -1);
    return font->getMode(mode);
}

// The flat C interface of sprites: checks the sprite, then forwards.
#include <ztSprite.h>

#include "runtime/capi.h"

// Offers sprites to C callers in two groups. Functions that take a sprite check its type and
// forward to a method on it, while ending, positioning and asking for the current sprite take no
// object and go to static methods or a global.
extern "C" ztSprite *ztNewSprite(void *arena) { return new (arena) ztSprite(); }

extern "C" ztType *ztGetSpriteClassType(void) { return ztSprite::getClassType(); }

extern "C" void ztSpriteMode(ztSprite *sprite, int token, int value)
{
    ZT_CHECK_TYPE(sprite, ztSprite);
    sprite->setMode(token, value);
}

extern "C" int ztGetSpriteMode(const ztSprite *sprite, int token)
{
    ZT_CHECK_TYPE(sprite, ztSprite, -1);
    return sprite->getMode(token);
}

extern "C" void ztSpriteAxis(ztSprite *sprite, float x, float y, float z)
{
    ZT_CHECK_TYPE(sprite, ztSprite);
    sprite->setAxis(x, y, z);
}

extern "C" void ztGetSpriteAxis(const ztSprite *sprite, float *x, float *y, float *z)
{
    ZT_CHECK_TYPE(sprite, ztSprite);
    sprite->getAxis(x, y, z);
}

extern "C" void ztBeginSprite(ztSprite *sprite)
{
    ZT_CHECK_TYPE(sprite, ztSprite);
    sprite->begin();
}

extern "C" void ztEndSprite(void) { ztSprite::end(); }

// No sprite is passed, so there is no type check: the three values go straight to the static
// method.
extern "C" void ztPositionSprite(float x, float y, float z) { ztSprite::position(x, y, z); }

// Hands out the global pointer as it stands, without a check.
extern "C" ztSprite *ztGetCurSprite(void) { return _ztCurSprite; }

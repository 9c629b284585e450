// The flat C interface of textures: checks the texture, then forwards.
#include <ztTexture.h>

#include "runtime/capi.h"

// Offers the whole of ztTexture's interface to C callers in two groups: calls that set or read a
// texture's properties, and draw-side calls that apply, format, load, subload or idle it. A call
// on an existing texture checks its type, then makes the matching method call with the arguments
// in the same order. Where another texture or a list is passed in, that object is checked as well.
// Failure answers depend on the return type: NULL for pointers, -1 for ints and -1.0f for the
// frame.
extern "C" ztTexture *ztNewTex(void *arena) { return new (arena) ztTexture(); }

extern "C" ztType *ztGetTexClassType(void) { return ztTexture::getClassType(); }

extern "C" void ztTexName(ztTexture *tex, const char *name)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setName(name);
}

// Returns the pointer getName gives, without making a copy for the caller; NULL means at least
// that the check failed.
extern "C" const char *ztGetTexName(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getName();
}

// Hands on the image pointer itself; no texels are copied at this level. The sizes s, t and r
// follow components, and since all four are ints, a swapped pair compiles without complaint.
extern "C" void ztTexImage(ztTexture *tex, unsigned int *image, int components, int s, int t,
                           int r)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setImage(image, components, s, t, r);
}

// The image comes back as a pointer written through `image`, not as texels copied into a buffer of
// the caller's. On a failed check none of the five outputs is written.
extern "C" void ztGetTexImage(const ztTexture *tex, unsigned int **image, int *components,
                              int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getImage(image, components, s, t, r);
}

// Sets the load image by pointer alone: unlike ztTexImage, it takes no components or sizes.
extern "C" void ztTexLoadImage(ztTexture *tex, unsigned int *image)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLoadImage(image);
}

extern "C" unsigned int *ztGetTexLoadImage(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getLoadImage();
}

extern "C" void ztFreeTexImage(ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->freeImage();
}

extern "C" void ztTexFormat(ztTexture *tex, int kind, int value)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setFormat(kind, value);
}

// -1 when the check fails, otherwise the value getFormat holds for `kind`.
extern "C" int ztGetTexFormat(const ztTexture *tex, int kind)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->getFormat(kind);
}

extern "C" void ztTexBorderColor(ztTexture *tex, const ztVec4 *color)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    // setBorderColor takes the color itself, so the pointer has to be dereferenced here. A null
    // color leaves the border color as it was.
    if (color)
        tex->setBorderColor(*color);
}

// The pointer goes straight to getBorderColor; the null test of the setter has no counterpart at
// this level.
extern "C" void ztGetTexBorderColor(const ztTexture *tex, ztVec4 *color)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getBorderColor(color);
}

extern "C" void ztTexBorderType(ztTexture *tex, int type)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setBorderType(type);
}

extern "C" int ztGetTexBorderType(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->getBorderType();
}

extern "C" void ztTexFilter(ztTexture *tex, int selector, int token)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setFilter(selector, token);
}

// `selector` must be the one the filter was set with through ztTexFilter; -1 answers a failed
// check.
extern "C" int ztGetTexFilter(const ztTexture *tex, int selector)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->getFilter(selector);
}

extern "C" void ztTexRepeat(ztTexture *tex, int selector, int wrap)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setRepeat(selector, wrap);
}

extern "C" int ztGetTexRepeat(const ztTexture *tex, int selector)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->getRepeat(selector);
}

extern "C" void ztTexLODRange(ztTexture *tex, float min, float max)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLODRange(min, max);
}

extern "C" void ztGetTexLODRange(const ztTexture *tex, float *min, float *max)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getLODRange(min, max);
}

extern "C" void ztTexLODBias(ztTexture *tex, float s, float t, float r)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLODBias(s, t, r);
}

extern "C" void ztGetTexLODBias(const ztTexture *tex, float *s, float *t, float *r)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getLODBias(s, t, r);
}

// Asks getCurLODRange, while ztGetTexLODRange asks getLODRange. The two are separate queries, so
// don't swap one for the other.
extern "C" void ztGetCurTexLODRange(const ztTexture *tex, float *min, float *max)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getCurLODRange(min, max);
}

// Pairs with ztGetCurTexLODRange: the current bias, as against the one ztGetTexLODBias reads.
extern "C" void ztGetCurTexLODBias(const ztTexture *tex, float *s, float *t, float *r)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getCurLODBias(s, t, r);
}

// The length of `points` isn't passed, so the caller and setSpline must agree on it.
extern "C" void ztTexSpline(ztTexture *tex, int kind, const ztVec2 *points, float clamp)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setSpline(kind, points, clamp);
}

// `points` must have room for what getSpline writes, as no size goes along with it.
extern "C" void ztGetTexSpline(const ztTexture *tex, int kind, ztVec2 *points, float *clamp)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getSpline(kind, points, clamp);
}

extern "C" void ztTexDetail(ztTexture *tex, int level, ztTexture *detail)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    // The detail texture is an object argument and gets a check of its own, after the one on tex
    // and before setDetail can store or use it.
    ZT_CHECK_ARG(detail, ztTexture);
    tex->setDetail(level, detail);
}

// Two outputs at once: the level, and the detail texture as a pointer. ztGetTexDetailTex returns a
// texture directly when the level isn't needed.
extern "C" void ztGetTexDetail(const ztTexture *tex, int *level, ztTexture **detail)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getDetail(level, detail);
}

extern "C" ztTexture *ztGetTexDetailTex(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getDetailTex();
}

extern "C" void ztDetailTexTile(ztTexture *tex, int j, int k, int m, int n, int s)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setDetailTexTile(j, k, m, n, s);
}

extern "C" void ztGetDetailTexTile(const ztTexture *tex, int *j, int *k, int *m, int *n, int *s)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getDetailTexTile(j, k, m, n, s);
}

// Both the texture and the list are checked before setList runs.
extern "C" void ztTexList(ztTexture *tex, ztList *list)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    ZT_CHECK_ARG(list, ztList);
    tex->setList(list);
}

extern "C" ztList *ztGetTexList(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getList();
}

extern "C" void ztTexFrame(ztTexture *tex, float frame)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setFrame(frame);
}

// The frame is a float here, so the failure answer is -1.0f; the frame of a ztTexLoad is an int.
extern "C" float ztGetTexFrame(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1.0f);
    return tex->getFrame();
}

extern "C" void ztTexLoadMode(ztTexture *tex, int mode, int value)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLoadMode(mode, value);
}

extern "C" int ztGetTexLoadMode(const ztTexture *tex, int mode)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->getLoadMode(mode);
}

// The value travels as an untyped pointer; what it must point to, or stand for, depends on `slot`.
extern "C" void ztTexLoadVal(ztTexture *tex, int slot, void *value)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLoadVal(slot, value);
}

extern "C" void *ztGetTexLoadVal(const ztTexture *tex, int slot)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getLoadVal(slot);
}

// Two textures take part: tex receives the level and levelTex supplies it. Each is checked before
// setLevel sees them.
extern "C" void ztTexLevel(ztTexture *tex, int level, ztTexture *levelTex)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    ZT_CHECK_ARG(levelTex, ztTexture);
    tex->setLevel(level, levelTex);
}

extern "C" ztTexture *ztGetTexLevel(const ztTexture *tex, int level)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getLevel(level);
}

// Load origins have s and t but no r, and `which` picks the origin to set.
extern "C" void ztTexLoadOrigin(ztTexture *tex, int which, int s, int t)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLoadOrigin(which, s, t);
}

extern "C" void ztGetTexLoadOrigin(const ztTexture *tex, int which, int *s, int *t)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getLoadOrigin(which, s, t);
}

extern "C" void ztTexLoadSize(ztTexture *tex, int s, int t)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setLoadSize(s, t);
}

extern "C" void ztGetTexLoadSize(const ztTexture *tex, int *s, int *t)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->getLoadSize(s, t);
}

// The map goes on to setValidMap unchecked, unlike the list in ztTexList.
extern "C" void ztTexValidMap(ztTexture *tex, ztTextureValidMap *map)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->setValidMap(map);
}

extern "C" ztTextureValidMap *ztGetTexValidMap(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, NULL);
    return tex->getValidMap();
}

// ---- draw side ----

extern "C" void ztApplyTex(ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->apply();
}

// Sends the value straight to applyMinLOD; the range set by ztTexLODRange isn't touched by this
// wrapper.
extern "C" void ztApplyTexMinLOD(ztTexture *tex, float value)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->applyMinLOD(value);
}

extern "C" void ztApplyTexMaxLOD(ztTexture *tex, float value)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->applyMaxLOD(value);
}

extern "C" void ztApplyTexLODBias(ztTexture *tex, float s, float t, float r)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->applyLODBias(s, t, r);
}

extern "C" void ztFormatTex(ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->format();
}

extern "C" void ztLoadTex(ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->load();
}

extern "C" void ztLoadTexLevel(ztTexture *tex, int level)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->loadLevel(level);
}

// The source comes first (image, xsrc, ysrc, srcwid), then the destination origin, then the size
// of the region. Seven ints in a row look alike to the compiler, so keep this order when editing a
// call.
extern "C" void ztSubloadTex(ztTexture *tex, int source, unsigned int *image, int xsrc, int ysrc,
                             int srcwid, int xdst, int ydst, int xsize, int ysize)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->subload(source, image, xsrc, ysrc, srcwid, xdst, ydst, xsize, ysize);
}

// Same arguments as ztSubloadTex with the level added at the end, and forwarded to subloadLevel.
extern "C" void ztSubloadTexLevel(ztTexture *tex, int source, unsigned int *image, int xsrc,
                                  int ysrc, int srcwid, int xdst, int ydst, int xsize, int ysize,
                                  int level)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->subloadLevel(source, image, xsrc, ysrc, srcwid, xdst, ydst, xsize, ysize, level);
}

extern "C" void ztIdleTex(ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture);
    tex->idle();
}

// Has three kinds of answer: zero, nonzero from isLoaded, and -1 for a failed check. A bare truth
// test takes -1 for loaded, so compare with it first where the pointer is in doubt.
extern "C" int ztIsTexLoaded(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->isLoaded();
}

// As with ztIsTexLoaded, -1 from a failed check counts as true in a bare test.
extern "C" int ztIsTexFormatted(const ztTexture *tex)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->isFormatted();
}

// Passes back loadFile's own result; -1 also stands for a failed check on tex.
extern "C" int ztLoadTexFile(ztTexture *tex, const char *name)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->loadFile(name);
}

extern "C" int ztSaveTexFile(ztTexture *tex, const char *name)
{
    ZT_CHECK_TYPE(tex, ztTexture, -1);
    return tex->saveFile(name);
}

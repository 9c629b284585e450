// The two textures of texture-based light points: the shape texture (the
// lobe's intensity over a hemisphere of view directions) and the range
// texture (the distance fade and the fog's visibility), both
// luminance-alpha images of a power-of-two side.
#include <ztLPointState.h>
#include <ztNotify.h>

#include "state/lpstate.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>

namespace {

// Sides larger than this are never asked of OpenGL when no context is
// current to tell its own largest.
const size_t kFallbackMaxSide = 2048;

// The largest texture side of the current context, rounded down to a power
// of two.
size_t maxSide()
{
    GLint max = 0;
    if (glXGetCurrentContext() != NULL)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    size_t m = max > 0 ? (size_t)max : kFallbackMaxSide;
    size_t p = 1;
    while (p * 2 <= m)
        p *= 2;
    return p;
}

// The side of a texture asked for with `size`: the next power of two,
// capped at the largest texture; 0 (after a warning) for a size outside
// [2, 32768].
size_t textureSide(const ztLPointState *lps, const char *who, int size)
{
    if (size < 2 || size > 32768) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s %p Size is %d and must be [2, 32768] \n", who,
                 (const void *)lps, size);
        return 0;
    }
    size_t n = 2;
    while (n < (size_t)size)
        n *= 2;
    if (n != (size_t)size)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s %p Size %d not power of two changed to %d\n", who,
                 (const void *)lps, size, (int)n);
    const size_t max = maxSide();
    if (n > max) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "%s %p Size %d is more than the largest texture, changed to %d\n", who,
                 (const void *)lps, (int)n, (int)max);
        n = max;
    }
    return n;
}

// A texel byte of v (truncated, kept in 0..255).
unsigned char texelByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : (unsigned char)v;
}

// A zero-filled luminance-alpha image of w x h texels in tex's arena.
unsigned char *newImage(ztTexture *tex, size_t w, size_t h)
{
    return static_cast<unsigned char *>(
        ztMemory::calloc((unsigned int)(w * h), 2, tex->getArena()));
}

// Where the distance fade starts (d0, where a point shrinks below the fade
// pixels) and the distance span over which it comes down to where it
// stays: its floor, or, for a fade that approaches a limit above its floor
// as the points shrink to nothing, one texel step above that limit (the
// clamped last texel then stands for every farther distance). The span is
// 0 when there is no fade to hold.
void fadeRange(const ztLPointState *lps, float *start, float *span)
{
    const double k = ZTLPS_PIXEL_DISTANCE;
    const double pixels = lps->fadePixels, scale = lps->fadeScale, exponent = lps->fadeExponent;
    const double d0 = pixels > 0.0 ? lps->realSize * k / pixels : 0.0;
    *start = (float)d0;
    *span = 0.0f;
    if (!(pixels > 0.0) || !(scale > 0.0) || !(exponent > 0.0))
        return;
    // The fade is 1 - scale * e^exponent, e the pixels below the fade
    // pixels; it ends at alpha `end`, e = ((1 - end) / scale)^(1 / exponent).
    const double limit = 1.0 - scale * pow(pixels, exponent);
    const double end = std::max((double)lps->fadeFloor, limit + 1.0 / 255.0);
    if (!(end < 1.0))
        return;
    const double e = pow((1.0 - end) / scale, 1.0 / exponent);
    const double s = lps->realSize * k / (pixels - e) - d0;
    if (s > 0.0 && std::isfinite(s))
        *span = (float)s;
}

// The fade's alpha at `distance`.
float fadeAlpha(const ztLPointState *lps, float distance)
{
    if (!(distance > 0.0f))
        return 1.0f;
    const float pixels = lps->realSize * ZTLPS_PIXEL_DISTANCE / distance;
    if (!(pixels < lps->fadePixels))
        return 1.0f;
    const float a = 1.0f - lps->fadeScale * powf(lps->fadePixels - pixels, lps->fadeExponent);
    return a > lps->fadeFloor ? a : lps->fadeFloor;
}

} // namespace

void ztLPointState::makeShapeTex(ztTexture *tex, int size)
{
    const size_t n = textureSide(this, "ztLPointState::makeShapeTex()", size);
    if (n == 0 || tex == NULL)
        return;
    unsigned char *img = newImage(tex, n, n);
    if (img == NULL)
        return;
    const ztVec3 view(0.0f, 1.0f, 0.0f);
    for (size_t j = 0; j < n; j++) {
        const float w = (2.0f * j + 1.0f - n) / n;
        for (size_t i = 0; i < n; i++) {
            const float u = (2.0f * i + 1.0f - n) / n;
            unsigned char *texel = img + 2 * (j * n + i);
            texel[0] = 255;
            if (u * u + w * w > 1.0f) {
                texel[1] = texelByte(ambient * 255.0f);
                continue;
            }
            ztVec3 frame[3];
            qvLobeFrame(*this, ztVec3(u, sqrtf(1.0f - u * u - w * w), w), frame);
            texel[1] = texelByte(255.0f * qv_calcDirectionalIntensity(qvInFrame(view, frame)));
        }
    }
    tex->setImage(reinterpret_cast<unsigned int *>(img), 2, (int)n, (int)n, 1);
    char name[96];
    snprintf(name, sizeof name, "ShapeTex(h=%.1f, v=%.1f, r=%.1f)", hSpread, vSpread, roll);
    tex->setName(name);
}

void ztLPointState::makeRangeTex(ztTexture *tex, int size, ztFog *fog)
{
    const bool fade = fadingMode == 2, fogged = foggingMode == 2;
    if (!fade && !fogged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztLPointState::makeRangeTex() %p is not configured to use texturing for fog or "
                 "transparency.\n",
                 (const void *)this);
        return;
    }
    const size_t n = textureSide(this, "ztLPointState::makeRangeTex()", size);
    if (n == 0 || tex == NULL)
        return;
    float start = 0.0f, span = 0.0f;
    if (fade) {
        fadeRange(this, &start, &span);
        fadeTexStart = start;
        fadeTexScale = span > 0.0f ? 1.0f / span : 0.0f;
    }
    // s runs over the fog (or over the fade when there is no fog), t over
    // the fade when both are textured.
    const size_t rows = fade && fogged ? n : 1;
    unsigned char *img = newImage(tex, n, rows);
    if (img == NULL)
        return;
    const float last = (float)(n - 1);
    for (size_t t = 0; t < rows; t++) {
        for (size_t s = 0; s < n; s++) {
            const size_t k = fogged ? t : s, r = fogged ? s : 0;
            const float alpha = fade ? fadeAlpha(this, start + k / last * span) : 1.0f;
            float v = alpha;
            if (fogged && fog != NULL)
                v *= qvFogVisibility(fog, fog->effOnset + r / last * (fog->effOpaque - fog->effOnset));
            unsigned char *texel = img + 2 * (t * n + s);
            texel[0] = texelByte(v * 255.0f);
            texel[1] = 255;
        }
    }
    tex->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_BILINEAR);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_TRILINEAR | ZTTEX_MIPMAP);
    tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_LUMINANCE8_ALPHA8);
    tex->setImage(reinterpret_cast<unsigned int *>(img), 2, (int)n, (int)rows, 1);
}

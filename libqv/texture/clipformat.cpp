// Clip textures in texture memory: the support check, which halves the
// clip size until the pyramid fits the memory available and, as this
// platform has no clip-map extension, turns the clip texture into a
// plain mipmap pyramid (the clipped levels dropped, the pyramid levels
// moved down to level 0); and the formatting that defines the GL levels
// from the pyramid's image tiles and image caches.
#include <ztClipTexture.h>
#include <ztGfxType.h>
#include <ztNotify.h>

#include "texture/cliptex.h"
#include "texture/texdraw.h"
#include "texture/texstate.h"
#include "display/statscount.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace qvClip;

namespace {

const long long kMB = 1LL << 20;
// Texture memory for clip textures when neither the graphics type nor
// _ZTCLIPTEXTURE_MEMORY_MBYTES gives it.
const long long kDefaultMB = 64;

// Texels of a pyramid from side m: m^2 + (m/4)^2 + (m/16)^2 + ..., the
// last term the first side not above 3.
long long pyramidTexels(long long m)
{
    long long sum = 0;
    while (m > 0) {
        sum += m * m;
        if (m <= 3)
            break;
        m /= 4;
    }
    return sum;
}

// Bytes of a pyramid from side m of `bytes` a texel (held at the largest
// 64-bit value).
long long pyramidBytes(long long bytes, long long m)
{
    long long r = 0;
    return __builtin_mul_overflow(bytes, pyramidTexels(m), &r) ? LLONG_MAX : r;
}

// Bytes available to a clip texture of `components` texel components.
long long availableMemory(int components)
{
    long long mb = 0;
    if (qvEnvInteger("_ZTCLIPTEXTURE_MEMORY_MBYTES", 10, 0, 1LL << 40, &mb))
        return mb * kMB;
    if (!_ztGfxTypeUndetermined() && components >= 1 && components <= 4 &&
        _ztCurGfxType.texMem[components - 1] > 0)
        return (long long)_ztCurGfxType.texMem[components - 1] * kMB;
    return kDefaultMB * kMB;
}

} // namespace

void ztClipTexture::qv_clipTexSupport()
{
    adoptLevelCaches();
    // 1. No clip mapping here, whatever the feature word claims: no
    // OpenGL on this platform takes the clip-map parameters.
    const int n = numLevels();
    const int c = numClipped;
    // 2. The top of the pyramid gives the texel components.
    void *top = c < n ? levelTexs->get(c) : NULL;
    int comps = 0;
    if (ztImageTile *t = asTile(top)) {
        comps = t->getNumImageComponents();
    } else if (ztImageCache *ic = asCache(top)) {
        if (ic->getProtoTile() == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztClipTexture::apply() no proto tile for image cache (%p), level %d! "
                     "Please check image cache configuration.",
                     (void *)ic, c);
            return;
        }
        comps = ic->getProtoTile()->getNumImageComponents();
    } else {
        // Checked again at the next apply, once the pyramid is there.
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::apply() Null pyramid level! (%d)Please check clip texture "
                 "configuration",
                 c);
        return;
    }
    clipSupport = 0;
    if (components < 1)
        components = comps;

    // 3-6. Halve the clip size until the pyramid fits (never to 0).
    const long long bytes = applyTex->qv_getTexelSize();
    const long long avail = availableMemory(comps);
    int z = clipSize;
    long long need = pyramidBytes(bytes, z);
    while (avail < need && z > 1) {
        const long long before = need;
        z /= 2;
        need = pyramidBytes(bytes, z);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::apply(); cliptexture memory required exceeds available texture "
                 "memory. Shrinking clipsize to %d trying to make it fit",
                 z);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE,
                 "Please modify your application to configure cliptextures approriately to "
                 "available machine resources");
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztClipTexture::apply(); before shrinking: effective texture memory required "
                 "%.1f Mbytes",
                 (double)before / (double)kMB);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "effective texture memory available %d Mbytes",
                 (int)std::min(avail / kMB, (long long)INT_MAX));
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "bytes/texel = %d, num texel components = %d.",
                 (int)bytes, comps);
    }
    if (avail < need || z < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztTexture::qv_clipTexSupport() couldn't find a non-zero clipsize that fit in "
                 "texture memory!");
        unfit = 1;
        return;
    }
    unfit = 0;
    // 7. A smaller clip size for the clipped levels.
    if (z != clipSize) {
        setClipSize(z);
        if (virtualOverride == -1)
            setImage(NULL, components, z, z, size[2]);
        for (int l = 0; l < c; l++)
            if (ztImageCache *ic = cacheAt(l)) {
                ic->setTexSize(z, z, 1);
                ic->setTexRegionSize(z, z, 1);
            }
    }
    // 8. Without clip mapping: a mipmap pyramid of the levels from c on.
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "ztClipTexture::apply(); this system doesn't support cliptexturing");
    ztNotify(ZT_NFY_WARN, ZT_NFY_MORE,
             "Altering cliptexture to just use mipmap pyramid.Clipmap querys will show altered "
             "parameters.");
    for (int l = 0; l < c; l++)
        releaseLevel(l);
    for (int l = c; l < n; l++) {
        ztObject *o = (ztObject *)levelTexs->get(l);
        levelTexs->set(l - c, o);
        levelsToLoad->set(l - c, o);
        const bool shared = l < ZTCT_MAX_LEVELS && (sharedCaches & (1u << l));
        sharedCaches &= ~(l < ZTCT_MAX_LEVELS ? 1u << l : 0u);
        if (shared)
            sharedCaches |= 1u << (l - c);
    }
    levelTexs->setNum(n - c);
    levelsToLoad->setNum(n - c);
    for (int l = 0; l < n - c; l++)
        if (ztImageCache *ic = cacheAt(l))
            pointAtApplyTexture(ic, l);
    setVirtualSize(z, z, 1);
    setClipSize(z);
    setCenter(z / 2, z / 2, 0);
    // The texture is the pyramid's top: its side, its texel components.
    if (size[0] != z || size[1] != z || size[2] != 1)
        setImage(image, components, z, z, 1);
}

void ztClipTexture::qv_formatClip(int target, int internal)
{
    if (unfit) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::format() - clip texture %s fits no texture memory; no level "
                 "defined",
                 qvTex::printName(this));
        return;
    }
    const int n = numLevels();
    const int e = numEffLevels;
    const int a = getNumAllocatedLevels();
    const int side = clipSize;
    int c = numClipped;
    // 1. The top of the pyramid: the first level set from c on.
    while (c < n && levelTexs->get(c) == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Attempt to have a NULL pyramid level %d", c);
        c++;
    }
    if (c >= n)
        return;
    // 2. Its texels' format, type, data and sides.
    void *top = levelTexs->get(c);
    int format, type, sides[2];
    const unsigned char *topData = NULL;
    long long topBytes = 0;
    if (ztImageTile *t = asTile(top)) {
        topData = t->qv_texelBase(&topBytes);
        format = t->getMemImageFormat();
        type = t->getMemImageType();
        t->getSize(&sides[0], &sides[1], NULL);
    } else if (ztImageCache *ic = asCache(top)) {
        const ztImageCache *from = ic->getMaster() ? ic->getMaster() : ic;
        ztImageTile *proto = from->getProtoTile();
        if (proto == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "Attempt to use ImageCache without proto tile in clipmap");
            return;
        }
        format = proto->getMemImageFormat();
        type = proto->getMemImageType();
        from->getTexSize(&sides[0], NULL, NULL);
        sides[1] = sides[0];
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Object %p in top of clip texture pyramid (level %d) is neither an Image Cache "
                 "nor an Image Tile",
                 top, c);
        return;
    }
    // 3.
    if (sides[0] != sides[1] || sides[0] != side)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Dimensions of top of pyramid[%d] (%d, %d) doesn't match cliptexture clipsize "
                 "(%d)\n",
                 c, sides[0], sides[1], side);
    // 4-5. A virtual clip texture (no clip-map depth to set here).
    if (e < n)
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY,
                 "Configuring Clipmap with %d virtual levels (LODOff=%d,nEff=%d,n=%d,nAlloc=%d)\n",
                 n, 0, e, n, a);
    if (virtualOverride == -1)
        virtualOverride = e < n ? 1 : 0;
    // 7. The whole LOD range.
    if (qvTexLODRangeUsable()) {
        glTexParameterf(target, GL_TEXTURE_MIN_LOD, 0.0f);
        glTexParameterf(target, GL_TEXTURE_MAX_LOD, 1000.0f);
    }
    // 8. Every level, as far as OpenGL takes them.
    const GLenum glFormat = qvTex::memFormatGL(format);
    const int texel = ztImageTile::texelSize(format, type);
    const int topLevel = qvTex::topLevel(target), maxSide = qvTex::maxSide(target);
    bool tooLarge = false;
    qvTex::UnpackRows rows;
    // Data of w x h texels only when the memory holds them.
    auto usable = [&](const unsigned char *data, long long held, int w, int h) {
        return data != NULL && (long long)w * h * texel <= held ? data : NULL;
    };
    auto define = [&](int l, int w, int h, int fmt, int typ, const void *data) {
        w = std::max(w, 1);
        h = std::max(h, 1);
        if (l > topLevel)
            return;
        if (w > maxSide || h > maxSide) {
            if (!tooLarge)
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztTexture::format() - texture %s of %d x %d x %d texels is larger "
                         "than OpenGL takes (%d).",
                         qvTex::printName(this), w, h, 1, maxSide);
            tooLarge = true;
            return;
        }
        glTexImage2D(target, l, internal, w, h, borderWidth, fmt, typ, data);
        if (data != NULL)
            qvStatsRecordTexLoad(w, h, 1, 0.0f);
    };
    int defined = 0;
    for (int l = 0; l < n; l++) {
        void *o = levelTexs->get(l);
        const int want = l < c ? side : (l - c < 31 ? side >> (l - c) : 0);
        if (ztImageCache *ic = asCache(o)) {
            int ts[3], is[3];
            ic->getTexSize(&ts[0], &ts[1], &ts[2]);
            ic->getImageSize(&is[0], &is[1], &is[2]);
            if (l < c) {
                if (ts[0] != side || ts[1] != side)
                    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                             "Clipped Level Image Cache %dtexture size (%d, %d) doesn't match "
                             "clipsize (%d)\n",
                             l, ts[0], ts[1], side);
            } else {
                if (is[0] != want || is[1] != want)
                    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                             "Dimensions of image cache for level %d, (%d, %d)  doesn't match "
                             "clip texture pyramid size for this level (%d)\n",
                             l, is[0], is[1], want);
                if (ts[0] != want || ts[1] != want)
                    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                             "Dimensions of level %d image cache texture (%d %d) don't match "
                             "clip pyramid dimensions (%d %d)\n",
                             l, ts[0], ts[1], want, want);
            }
            define(l, want, want, (int)glFormat, type, usable(topData, topBytes, want, want));
        } else if (ztImageTile *t = asTile(o)) {
            if (l < c) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                         "Illegal Usage: image tile used as clipped level %d\n", l);
                continue;
            }
            int s[3];
            t->getSize(&s[0], &s[1], &s[2]);
            if (s[0] != want || s[1] != want)
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                         "Pyramid Level %d Image Tilesize (%d, %d) doesn't match pyramid size "
                         "(%d)\n",
                         l, s[0], s[1], want);
            long long held = 0;
            const unsigned char *data = t->qv_texelBase(&held);
            const int tileTexel = t->getMemImageTexelSize();
            define(l, s[0], s[1], (int)qvTex::memFormatGL(t->getMemImageFormat()),
                   t->getMemImageType(),
                   data != NULL && (long long)s[0] * s[1] * tileTexel <= held ? data : NULL);
        } else {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "ztClipTexture:qv_format called before image cache/tile attached to level "
                     "%d: formatting level with NULL image\n",
                     l);
            define(l, want, want, (int)glFormat, type, usable(topData, topBytes, want, want));
        }
        defined = l + 1;
    }
    // The pyramid ends at its last level, whether or not it reaches 1 x 1.
    if (defined > 0)
        qvTex::endLevelsAt(target, defined - 1);
    // 9.
    if (n == 16) {
        static const bool fix = getenv("ZTCLIP_TAMOD62_FIX") != NULL;
        if (fix)
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "CLIP-texture fix for Tamod 6.2 enabled. Max level = 14.984375");
    }
    // 10.
    stateFlags &= ~ZTTEX_STATE_LEVELS_CHANGED;
}

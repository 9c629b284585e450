/* Clip textures from C: a clip texture of two clipped levels and a
 * pyramid level (image caches over tiles without files), its settings
 * and their refusals, the memory-region apply that (no clip mapping
 * here) turns it into a mipmap pyramid, and the NULL checks. */
#include <qv.h>

#include <stdio.h>

int main(void)
{
    ztClipTexture *ct;
    ztImageCache *levels[3];
    ztImageTile *proto;
    int l, s, t, r;
    float lo = 0, hi = 0;

    qvInit();
    ct = ztNewClipTexture(NULL);
    ztRef(ct);
    if (ct == NULL || !ztIsOfType(ct, ztGetTexClassType()) ||
        !ztIsExactType(ct, ztGetClipTextureClassType()))
        return 1;
    /* 64 x 64 texels, a clip size of 16: levels 0 and 1 are clipped. */
    ztClipTextureVirtualSize(ct, 64, 64, 1);
    ztClipTextureClipSize(ct, 16);
    ztTexImage((ztTexture *)ct, NULL, 3, 16, 16, 1);
    proto = ztNewImageTile(NULL);
    ztImageTileSize(proto, 4, 4, 1);
    for (l = 0; l < 3; l++) {
        levels[l] = ztNewImageCache(NULL);
        ztImageCacheImageSize(levels[l], 64 >> l, 64 >> l, 1);
        ztImageCacheProtoTile(levels[l], proto);
        ztImageCacheTexSize(levels[l], 16, 16, 1);
        ztImageCacheMemRegionSize(levels[l], 4, 4, 1);
        ztClipTextureLevel(ct, l, (ztObject *)levels[l]);
    }
    qvDelete(proto);
    if (ztGetClipTextureLevel(ct, 1) != (ztObject *)levels[1] ||
        ztGetClipTextureLevel(ct, 3) != NULL || ztGetClipTextureNumAllocatedLevels(ct) != 3)
        return 2;

    /* Settings, and the refused ones. */
    ztClipTextureInvalidBorder(ct, 100);
    ztClipTextureDTRFadeCount(ct, 4);
    ztClipTextureDTRFadeCount(ct, -2); /* refused */
    ztClipTextureLevelPhaseShift(ct, 1, 6, 7, 0);
    ztClipTextureLevelPhaseShift(ct, 40, 1, 1, 1); /* refused */
    ztClipTextureLODRange(ct, 0.5f, 3.0f);
    ztGetClipTextureLevelPhaseShift(ct, 1, &s, &t, &r);
    ztGetClipTextureLODRange(ct, &lo, &hi);
    if (ztGetClipTextureInvalidBorder(ct) != 16 || ztGetClipTextureDTRFadeCount(ct) != 4 ||
        s != 6 || t != 7 || lo != 0.5f || hi != 3.0f ||
        ztGetClipTextureLevelPhaseMargin(ct, 40) != -1 || ztIsClipTextureVirtual(ct) != 0)
        return 3;

    /* The first memory-region apply decides clip mapping: none here. */
    ztClipTextureCenter(ct, 21, 9, 0);
    ztApplyClipTextureMemReg(ct);
    ztGetClipTextureVirtualSize(ct, &s, &t, &r);
    if (s != 16 || t != 16 || r != 1 || ztGetClipTextureClipSize(ct) != 16 ||
        ztGetClipTextureLevel(ct, 0) != (ztObject *)levels[2] ||
        ztGetClipTextureLevel(ct, 1) != NULL)
        return 4;
    ztGetClipTextureCurCenter(ct, &s, &t, &r);
    if (s != 8 || t != 8 || r != 0) /* the pyramid's centre */
        return 5;

    /* NULL clip textures are reported and answer the neutral values. */
    s = 77;
    ztGetClipTextureCenter(NULL, &s, NULL, NULL);
    if (s != 77 || ztGetClipTextureClipSize(NULL) != -1 || ztGetClipTextureLevel(NULL, 0) != NULL ||
        ztGetClipTextureTexLoadTime(NULL) != -1.0f || ztGetClipTextureMaster(NULL) != NULL ||
        ztIsClipTextureVirtual(NULL) != -1)
        return 6;
    ztApplyClipTexture(NULL);
    ztUpdateClipTexture(NULL);

    qvUnrefDelete(ct);
    return 0;
}

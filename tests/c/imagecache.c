/* Image caches from C: a cache over four tile files the program writes
 * (named by a pattern), its memory region moved and each resident tile
 * compared with its file, a refused pattern, a region clamped, and the
 * NULL checks. */
#include <qv.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define TS 4 /* tile size */

static unsigned char texelOf(int x, int y, int k) { return (unsigned char)(x * 7 + y * 13 + k); }

int main(void)
{
    static const int codes[] = {ZTIC_ARG_NAME, ZTIC_ARG_INDEX_S, ZTIC_ARG_INDEX_T};
    ztImageCache *ic;
    ztImageTile *proto, *tile;
    char prefix[64], path[96];
    unsigned char bytes[TS * TS * 3];
    const char *format = NULL;
    int s, t, i, nargs = 0, o[3], z[3];
    FILE *f;

    qvInit();
    snprintf(prefix, sizeof prefix, "/tmp/zt-c-imagecache.%d", (int)getpid());
    /* A 16 x 8 image of 4 x 2 tiles, a file each. */
    for (t = 0; t < 2; t++)
        for (s = 0; s < 4; s++) {
            for (i = 0; i < TS * TS * 3; i++)
                bytes[i] = texelOf(s * TS + i / 3 % TS, t * TS + i / 3 / TS, i % 3);
            snprintf(path, sizeof path, "%s_%02x_%d", prefix, s, t);
            f = fopen(path, "wb");
            if (f == NULL || fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes || fclose(f) != 0)
                return 1;
        }

    ic = ztNewImageCache(NULL);
    ztRef(ic);
    ztImageCacheName(ic, prefix);
    ztImageCacheImageSize(ic, 16, 8, 1);
    proto = ztNewImageTile(NULL);
    ztImageTileSize(proto, TS, TS, 1);
    ztImageCacheProtoTile(ic, proto);
    qvDelete(proto);
    ztImageCacheTileFileNameFormat(ic, "%s_%02x_%d", 3, codes);
    ztImageCacheTileFileNameFormat(ic, "%s%n", 1, codes); /* refused */
    ztGetImageCacheTileFileNameFormat(ic, &format, &nargs, NULL);
    if (format == NULL || strcmp(format, "%s_%02x_%d") != 0 || nargs != 3)
        return 2;

    /* Memory region only: no texture here. */
    ztImageCacheMemRegionSize(ic, 2, 2, 1);
    ztImageCacheMemRegionOrg(ic, 1, 0, 0);
    for (i = 0; i < 2; i++) {
        ztApplyImageCache(ic);
        ztGetImageCacheCurMemRegionOrg(ic, &o[0], &o[1], &o[2]);
        ztGetImageCacheCurMemRegionSize(ic, &z[0], &z[1], &z[2]);
        if (o[0] != 1 + i || o[1] != 0 || z[0] != 2 || z[1] != 2 || z[2] != 1)
            return 3;
        for (t = o[1]; t < o[1] + 2; t++)
            for (s = o[0]; s < o[0] + 2; s++) {
                unsigned char *p;
                tile = ztGetImageCacheTile(ic, s, t, 0);
                if (tile == NULL || ztImageTileIsValid(tile) != 1)
                    return 4;
                p = (unsigned char *)ztGetImageTileSubTile(tile, s * TS + 1, t * TS + 2, 0);
                if (p[0] != texelOf(s * TS + 1, t * TS + 2, 0) ||
                    p[2] != texelOf(s * TS + 1, t * TS + 2, 2))
                    return 5;
            }
        ztImageCacheMemRegionOrg(ic, 5, 0, 0); /* moved back to 2 */
        ztImageCacheMemRegionSize(ic, 2, 2, 1);
    }
    ztGetImageCacheMemRegionOrg(ic, &o[0], NULL, NULL);
    if (o[0] != 5 || ztIsImageCacheValid(ic, 8, 0, 0, 8, 8, 1) != 1 ||
        ztIsImageCacheValid(ic, 0, 0, 0, 8, 8, 1) != 0)
        return 6;

    /* NULL caches are reported and answer the neutral values. */
    if (ztGetImageCacheName(NULL) != NULL || ztGetImageCacheMode(NULL, 1) != -1 ||
        ztApplyImageCache(NULL) != -1.0f || ztGetImageCacheTile(NULL, 0, 0, 0) != NULL ||
        ztIsValidImageCache(NULL) != -1)
        return 7;
    ztAutoConfigFileNameImageCache(NULL);

    qvUnrefDelete(ic);
    for (t = 0; t < 2; t++)
        for (s = 0; s < 4; s++) {
            snprintf(path, sizeof path, "%s_%02x_%d", prefix, s, t);
            unlink(path);
        }
    return 0;
}

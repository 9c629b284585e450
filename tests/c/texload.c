/* Image tiles, read queues and texture loads, from C: two tiles of a
 * file read at once and through a served queue, a texture load set up and
 * its status, and the NULL checks. */
#include <qv.h>

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    ztImageTile *a, *b;
    ztQueue *q;
    ztTexLoad *load;
    unsigned char bytes[2 * 4 * 4 * 3];
    char path[64];
    FILE *f;
    int i, s = 0, t = 0, r = 0;

    qvInit();
    for (i = 0; i < (int)sizeof bytes; i++)
        bytes[i] = (unsigned char)(i * 13);
    snprintf(path, sizeof path, "/tmp/zt-c-texload.%d", (int)getpid());
    f = fopen(path, "wb");
    if (f == NULL || fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes || fclose(f) != 0)
        return 1;

    /* Tile 1 of a file of two 4 x 4 RGB tiles, read at once. */
    a = ztNewImageTile(NULL);
    ztImageTileSize(a, 4, 4, 1);
    ztImageTileNumFileTiles(a, 2, 1, 1);
    ztImageTileFileTile(a, 1, 0, 0);
    if (ztLoadImageTileFile(a, path) != 16 || ztImageTileIsValid(a) != 1 ||
        memcmp(ztGetImageTileMem(a), bytes + 48, 48) != 0)
        return 2;

    /* Tile 0 through a queue the program serves. */
    q = ztNewQueue(8, 4, NULL);
    ztRef(q);
    b = ztNewImageTile(NULL);
    ztRef(b);
    ztImageTileSize(b, 4, 4, 1);
    ztImageTileNumFileTiles(b, 2, 1, 1);
    ztImageTileReadQueue(b, q);
    if (ztLoadImageTileFile(b, path) != 0 || ztImageTileIsLoading(b) != 16)
        return 3;
    if (ztProcessOneReadImageTile(ztRemoveQueueElt(q)) != 48 || ztImageTileIsValid(b) != 1 ||
        memcmp(ztGetImageTileValidSubTile(b, 0, 0, 0), bytes, 48) != 0)
        return 4;

    /* A texture load takes its size from its tile. */
    load = ztNewTLoad(NULL);
    ztTLoadSrc(load, a);
    if (ztGetTLoadStatus(load) != 0)
        return 5;
    ztGetTLoadSize(load, &s, &t, &r);
    if (s != 4 || t != 4 || r != 1 || ztGetTLoadSrc(load) != a)
        return 6;
    ztTLoadVal(load, ZTTLOAD_DST_S, 2.9f);
    if (ztGetTLoadVal(load, ZTTLOAD_DST_S) != 2.0f || ztGetTLoadMode(load, ZTTLOAD_REF_MODE) != 1)
        return 7;

    /* NULL objects are reported and answer the neutral values. */
    if (ztGetImageTileMem(NULL) != NULL || ztGetImageTileValidTexels(NULL) != -1 ||
        ztGetTLoadStatus(NULL) != -1 || ztGetTLoadVal(NULL, 0) != -1.0f ||
        ztApplyTLoad(NULL) != -1 || ztTLoadDirty(NULL, 1) != 0)
        return 8;

    qvDelete(load);
    qvDelete(a);
    qvUnrefDelete(b);
    qvUnrefDelete(q);
    unlink(path);
    return 0;
}

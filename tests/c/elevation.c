/* The terrain builder and the elevation plug-ins from C: a grid built
 * into a terrain node with clip rings, a small DTED cell loaded by its
 * entry and through ztdLoadFile (as .dted and as .dt1), the WGS84
 * placement, and a DEM file that does not exist. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <math.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void quiet(ztNotifyData *data) { (void)data; }

static int vertices(ztNode *node)
{
    int kinds = 0, n = 0;
    void *data = NULL;
    if (node == NULL)
        return -1;
    ztGetASDAttr((ztASD *)node, ZTASD_ATTR_VERTICES, &kinds, &n, &data);
    return n;
}

int main(void)
{
    char dir[] = "/tmp/ztelevationXXXXXX", path[256];
    unsigned char cell[3428 + 2 * 16];
    double p[3];
    ztVec3 grid[9];
    ztASD *asd;
    ztNode *a, *b;
    FILE *f;
    int i, ok;

    ztNotifyHandler(quiet);
    if (mkdtemp(dir) == NULL || ztInit() != 1 || ztConfig() != 1)
        return 1;

    for (i = 0; i < 9; i++) {
        grid[i].vec[0] = (float)(i % 3);
        grid[i].vec[1] = (float)(i / 3);
        grid[i].vec[2] = 0.0f;
    }
    asd = ztdBuildASD(3, 3, grid, 0, 10, 0, 0, 0, 0, 0);
    if (vertices((ztNode *)asd) != 9)
        return 2;
    ztdASDClipring(asd, -1);
    if (ztGetASDNumClipRings(asd) != 2)
        return 3;
    ztDelete(asd);

    WGS84_to_Cartesian(0.0, 0.0, 0.0, p);
    if (fabs(p[0] - 6378137.0) > 1e-6 || fabs(p[1]) > 1e-6 || fabs(p[2]) > 1e-6)
        return 4;

    /* Two longitude lines of two latitude lines, 30 seconds apart. */
    memset(cell, ' ', sizeof cell);
    memcpy(cell + 265, "450000.0N0103000.0E", 19);
    memcpy(cell + 344, "0000000.0", 9);
    memcpy(cell + 353, "0300030000020002", 16);
    memset(cell + 3428, 0, 2 * 16);
    cell[3428 + 9] = 7; /* the first post: 7 m */
    /* As .dted, through the entry and ztdLoadFile; as .dt1 through
     * ztdLoadFile. */
    ok = 1;
    for (i = 0; i < 2; i++) {
        snprintf(path, sizeof path, "%s/cell.%s", dir, i == 0 ? "dted" : "dt1");
        f = fopen(path, "wb");
        if (f == NULL)
            return 5;
        fwrite(cell, 1, sizeof cell, f);
        fclose(f);
        a = i == 0 ? ztdLoadFile_dted(path) : NULL;
        b = ztdLoadFile(path);
        ok = ok && (i > 0 || vertices(a) == 4) && vertices(b) == 4;
        ztDelete(a);
        ztDelete(b);
        unlink(path);
    }
    rmdir(dir);
    if (!ok)
        return 6;
    if (ztdLoadFile_dem("/nonexistent/none.dem") != NULL)
        return 7;
    return 0;
}

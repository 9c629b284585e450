/* The substclip pseudo-loader and texture substitution from C: a geoset's
 * texture replaced in a small graph, whose geode is the answer; a poly
 * file loaded through the pseudo-loader with no clip textures (the base
 * scene), and refused without the setting or without a texture to
 * replace. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztdplugins.h>
#include <ztdu.h>
#include <ztu.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char dir[] = "/tmp/ztsubstclipXXXXXX";
static char polyPath[256], clipPath[256], loadPath[300];

static void quiet(ztNotifyData *data) { (void)data; }

static int writeFile(char *path, const char *name, const char *text)
{
    FILE *f;
    snprintf(path, 256, "%s/%s", dir, name);
    f = fopen(path, "w");
    if (f == NULL)
        return 0;
    fputs(text, f);
    fclose(f);
    return 1;
}

/* Both ways of loading give a scene, or both give NULL. */
static int both(int loads)
{
    ztNode *a = ztdLoadFile_substclip(loadPath), *b = ztdLoadFile(loadPath);
    int ok = (a != NULL) == loads && (b != NULL) == loads;
    ztDelete(a);
    ztDelete(b);
    return ok;
}

int main(void)
{
    ztTexture *oldTex, *newTex;
    ztGeoState *gs;
    ztGeoSet *gset;
    ztGeode *geode;
    ztGroup *root;
    int failures = 0;

    if (mkdtemp(dir) == NULL)
        return 1;
    ztNotifyHandler(quiet);
    if (ztdLoadFile_substclip("t.poly.substclip") != NULL) /* before ztConfig */
        return 2;
    if (ztInit() != 1 || ztConfig() != 1)
        return 3;

    oldTex = ztNewTex(NULL);
    newTex = ztNewTex(NULL);
    ztRef(oldTex); /* kept past its replacement */
    gs = ztNewGState(NULL);
    ztGStateAttr(gs, ZTSTATE_TEXTURE, oldTex);
    ztGStateMode(gs, ZTSTATE_ENTEXTURE, 1);
    gset = ztNewGSet(NULL);
    ztGSetGState(gset, gs);
    geode = ztNewGeode();
    ztAddGSet(geode, gset);
    root = ztNewGroup();
    ztAddChild(root, (ztNode *)geode);
    failures += ztuReplaceTexture((ztNode *)root, oldTex, newTex, ZTU_SEARCH_ALL) !=
                (ztNode *)geode;
    failures += ztGetGStateAttr(gs, ZTSTATE_TEXTURE) != (void *)newTex;
    /* Nothing left of the old texture: the new one's users still answer. */
    failures += ztuReplaceTexture((ztNode *)root, oldTex, newTex, ZTU_SEARCH_ALL) !=
                (ztNode *)geode;
    failures += ztuReplaceTexture(NULL, oldTex, newTex, ZTU_SEARCH_ALL) != NULL;
    ztDelete(root);
    ztUnrefDelete(oldTex);

    if (!writeFile(polyPath, "t.poly", "points\n1: 0 0 0\n2: 1 0 0\n3: 1 1 0\npolys\n1: 1 2 3\n") ||
        !writeFile(clipPath, "t.ct", "virtual_size 2 2\nclip_size 2\nlevel 0 tile a.rgb\n"
                                     "level 1 tile b.rgb\n"))
        return 4;
    snprintf(loadPath, sizeof loadPath, "%s.substclip", polyPath);
    unsetenv("ZTSUBSTCLIP_TEXTURE");
    failures += !both(0);
    setenv("ZTSUBSTCLIP_TEXTURE", "", 1);
    failures += !both(1);
    setenv("ZTSUBSTCLIP_TEXTURE", clipPath, 1);
    failures += !both(0);

    remove(polyPath);
    remove(clipPath);
    rmdir(dir);
    if (failures != 0) {
        fprintf(stderr, "substclip: %d failures\n", failures);
        return 5;
    }
    return 0;
}

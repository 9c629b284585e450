/* The pseudo-loaders from C: each entry wraps a small poly file (or, for
 * proc, builds its group), directly and through ztdLoadFile; a bad name
 * gives NULL; ztuFixLODs scales an LOD under a scaling transform. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Exercises loaders whose argument is mostly instructions: a real file name followed by numbers
   and a suffix that picks the loader. One small poly file on disk serves as the inner model for
   all the wrapping cases. Results are judged by node class, child count or name, not by the
   matrices. Failures are summed so that clean-up still happens, and a last part checks LOD scaling
   on a graph built by hand. */
static char dir[] = "/tmp/ztpseudoXXXXXX";

static void quiet(ztNotifyData *data) { (void)data; }

/* 1 when the entry and ztdLoadFile both wrap the poly file named before
 * the suffix under a transform of the given class. */
static int wraps(ztNode *(*entry)(const char *), const char *suffix, ztType *type)
{
    char name[256];
    ztNode *a, *b;
    int ok;
    /* The suffix is joined to the poly file's path, as in t.poly.90,0,0.rot, so the loader must
       split the name to find the inner file. */
    snprintf(name, sizeof name, "%s/t.poly%s", dir, suffix);
    a = entry(name);
    b = ztdLoadFile(name);
    /* Both results must have the class, but only the direct one has its children counted: one
       child, the wrapped model. */
    ok = a != NULL && b != NULL && ztIsOfType(a, type) && ztIsOfType(b, type) &&
         ztGetNumChildren((ztGroup *)a) == 1;
    ztDelete(a);
    ztDelete(b);
    return ok;
}

int main(void)
{
    static const char poly[] = "points\n1: 0 0 0\n2: 1 0 0\n3: 1 1 0\npolys\n1: 1 2 3\n";
    char path[256], name[300];
    FILE *f;
    ztNode *n;
    ztMatrix m;
    ztSCS *scs;
    ztLOD *lod;
    int failures = 0;

    if (mkdtemp(dir) == NULL)
        return 1;
    ztNotifyHandler(quiet);
    {
        /* Before ztConfig every entry refuses. */
        ztNode *(*entries[9])(const char *) = {
            ztdLoadFile_rot,       ztdLoadFile_trans,       ztdLoadFile_scale,
            ztdLoadFile_doublerot, ztdLoadFile_doubletrans, ztdLoadFile_doublescale,
            ztdLoadFile_lodfix,    ztdLoadFile_vct,         ztdLoadFile_proc};
        int i;
        for (i = 0; i < 9; i++)
            if (entries[i]("0,0,0.1,2,3.rot") != NULL)
                return 2;
    }
    if (ztInit() != 1 || ztConfig() != 1)
        return 3;
    snprintf(path, sizeof path, "%s/t.poly", dir);
    f = fopen(path, "w");
    if (f == NULL)
        return 4;
    fputs(poly, f);
    fclose(f);

    failures += !wraps(ztdLoadFile_rot, ".90,0,0.rot", ztGetSCSClassType());
    /* The numbers may hold dots and signs of their own, so the dot in -1.5 must not be taken for
       the one that ends the file name. */
    failures += !wraps(ztdLoadFile_trans, ".-1.5,2,3.trans", ztGetSCSClassType());
    failures += !wraps(ztdLoadFile_scale, ".2.scale", ztGetSCSClassType());
    failures += !wraps(ztdLoadFile_doublerot, ".0,90,0.doublerot", ztGetDoubleSCSClassType());
    /* A float near ten million has steps of 1 and would lose the .25, which is where a double
       matters. The check itself covers only the class and the child. */
    failures += !wraps(ztdLoadFile_doubletrans, ".10000000.25,0,0.doubletrans",
                       ztGetDoubleSCSClassType());
    failures += !wraps(ztdLoadFile_doublescale, ".0.5.doublescale", ztGetDoubleSCSClassType());

    snprintf(name, sizeof name, "%s.lodfix", path);
    n = ztdLoadFile_lodfix(name);
    /* The node carries the inner poly file's path, without the added suffix. The NULL test guards
       the strcmp. */
    failures += n == NULL || strcmp(ztGetNodeName(n), path) != 0;
    ztDelete(n);
    snprintf(name, sizeof name, "%s.vct", path);
    n = ztdLoadFile_vct(name);
    failures += n == NULL || strcmp(ztGetNodeName(n), path) != 0;
    ztDelete(n);
    /* No file is named here: the three numbers alone give a group, expected to be empty. */
    n = ztdLoadFile_proc("0.001,0,0.proc");
    failures += n == NULL || !ztIsOfType(n, ztGetGroupClassType()) ||
                ztGetNumChildren((ztGroup *)n) != 0;
    ztDelete(n);
    /* Three bad names: an inner file tile7 that this test does not write, a scale with no number,
       and a proc with two numbers where the good one had three. */
    failures += ztdLoadFile_trans("tile7.0,0,0.trans") != NULL;
    failures += ztdLoadFile_scale("t.poly.scale") != NULL;
    failures += ztdLoadFile_proc("0.01,0.proc") != NULL;

    ztMakeScaleMat(&m, 2, 2, 2);
    scs = ztNewSCS(&m);
    lod = ztNewLOD();
    ztLODRange(lod, 0, 0);
    ztLODRange(lod, 1, 10);
    /* The LOD must be under the transform before the fix, since ztuFixLODs is handed only the top
       node and the scale comes from there. */
    ztAddChild((ztGroup *)scs, (ztNode *)lod);
    ztuFixLODs((ztNode *)scs);
    /* Under a scale of 2, range 1 goes from 10 to 10 * 2 = 20. Transition 0 was not set here and
       is expected to read 2. */
    failures += ztGetLODRange(lod, 1) != 20.0f || ztGetLODTransition(lod, 0) != 2.0f;
    ztDelete(scs);

    remove(path);
    rmdir(dir);
    if (failures != 0) {
        fprintf(stderr, "pseudo: %d failures\n", failures);
        return 5;
    }
    return 0;
}

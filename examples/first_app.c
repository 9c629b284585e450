/* A first application to start from: the database named on the command
 * line, loaded through the database-utility library (any format a loader
 * reads) into a scene with a light and a plain lit material for whatever
 * brings no lighting of its own, seen by one channel of a pipe window
 * whose eye circles it, drawn for two seconds of frames; then it reports
 * how much of the window the last frame's database covers.
 *
 *   first_app DATABASE
 *
 * The eye circles about the database's own up: +Z, or for a terrain the
 * mean normal of its base faces, when that leans more than 5 degrees from
 * +Z (a terrain on the earth, in earth-centred axes), so that the relief
 * is seen from above wherever it lies.
 *
 * Built against a toolkit installed under /opt/zentro (it calls OpenGL
 * itself, to read the picture back, so it names -lGL):
 *
 *   export PKG_CONFIG_PATH=/opt/zentro/lib/pkgconfig
 *   cc first_app.c -o first_app $(pkg-config --cflags --libs zentro-ztdu) -lGL \
 *      -Wl,-rpath,/opt/zentro/lib
 *
 * Exits 0 when the database was drawn, 1 when it did not load or the
 * window did not open (no X server at DISPLAY, nor at :0), 2 on a wrong
 * command line and 3 when nothing of it was in the picture. */
#include <zt.h>   /* libzt: the frame loop, pipe windows, channels, nodes (and libqv) */
#include <ztdu.h> /* the database-utility library: ztdLoadFile */

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>

#define WIDTH 640
#define HEIGHT 480
#define FRAMES 120
#define COS_5_DEGREES 0.99619470

/* The last frame's picture, read in the draw callback before the swap,
 * with the colour its channel was cleared to. */
static struct {
    int frame;            /* the frame being drawn */
    unsigned char *pixels; /* WIDTH x HEIGHT RGB, zero until read */
    float clear[4];
    int read;             /* 1 once read, without an OpenGL error */
} picture;

/* The draw callback: the channel cleared and drawn as by default; in the
 * last frame the picture is read back from the back buffer, where it lies
 * until the swap. */
static void drawChannel(ztChannel *chan, void *data)
{
    (void)data;
    ztClearChan(chan);
    ztDraw();
    if (picture.frame != FRAMES - 1)
        return;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, picture.clear);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, picture.pixels);
    picture.read = glGetError() == GL_NO_ERROR;
}

/* Adds to up the vector areas (twice over) of the drawn base faces of the
 * terrains under node, turned by the static transforms above them. */
static void addTerrainUp(ztNode *node, double up[3])
{
    double own[3] = {0.0, 0.0, 0.0};
    int i, k;
    if (ztIsOfType(node, ztGetASDClassType())) {
        int numFaces = 0, numVerts = 0;
        void *faces = NULL, *verts = NULL;
        const ztTerrainFace *f;
        const ztTerrainVert *v;
        ztGetASDAttr((ztASD *)node, ZTASD_ATTR_FACES, NULL, &numFaces, &faces);
        ztGetASDAttr((ztASD *)node, ZTASD_ATTR_VERTICES, NULL, &numVerts, &verts);
        f = (const ztTerrainFace *)faces;
        v = (const ztTerrainVert *)verts;
        for (i = 0; f != NULL && v != NULL && i < ztGetASDNumBaseFaces((ztASD *)node) &&
                    i < numFaces; i++) {
            const float *p[3];
            float a[3], b[3];
            if ((f[i].m & ZTASD_FACE_NODRAW) || f[i].vert[0] < 0 || f[i].vert[0] >= numVerts ||
                f[i].vert[1] < 0 || f[i].vert[1] >= numVerts || f[i].vert[2] < 0 ||
                f[i].vert[2] >= numVerts)
                continue;
            for (k = 0; k < 3; k++)
                p[k] = v[f[i].vert[k]].v0.vec;
            for (k = 0; k < 3; k++) {
                a[k] = p[1][k] - p[0][k];
                b[k] = p[2][k] - p[0][k];
            }
            own[0] += a[1] * b[2] - a[2] * b[1];
            own[1] += a[2] * b[0] - a[0] * b[2];
            own[2] += a[0] * b[1] - a[1] * b[0];
        }
    } else if (ztIsOfType(node, ztGetGroupClassType())) {
        for (i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            addTerrainUp(ztGetChild((ztGroup *)node, i), own);
    }
    /* A transform turns what lies below it (row vectors: v M). */
    if (ztIsOfType(node, ztGetSCSClassType())) {
        ztMatrix m;
        ztGetSCSMat((ztSCS *)node, &m);
        for (k = 0; k < 3; k++)
            up[k] += own[0] * m.mat[0][k] + own[1] * m.mat[1][k] + own[2] * m.mat[2][k];
    } else if (ztIsOfType(node, ztGetDoubleSCSClassType())) {
        ztMatrix4d m;
        ztGetDoubleSCSMat((ztDoubleSCS *)node, &m);
        for (k = 0; k < 3; k++)
            up[k] += own[0] * m.mat[0][k] + own[1] * m.mat[1][k] + own[2] * m.mat[2][k];
    } else {
        for (k = 0; k < 3; k++)
            up[k] += own[k];
    }
}

int main(int argc, char **argv)
{
    ztPipe *pipe;
    ztPipeWindow *pwin;
    ztChannel *chan;
    ztScene *scene;
    ztLightSource *sun;
    ztMaterial *mtl;
    ztGeoState *lit;
    ztNode *db;
    ztSphere bound;
    ztMatrix axes;
    double sum[3] = {0.0, 0.0, 0.0};
    ztVec3d up, east, north;
    long covered = 0;
    int i, k;

    if (argc != 2) {
        fprintf(stderr, "usage: first_app DATABASE\n");
        return 2;
    }
    /* The library first, then its configuration: the pipe and its stages. */
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztFrameRate(60.0f);

    /* A pipe window; it opens with the first frame. */
    pipe = ztGetPipe(0);
    pwin = ztNewPWin(pipe);
    ztPWinName(pwin, "first_app");
    ztPWinOriginSize(pwin, 0, 0, WIDTH, HEIGHT);
    ztConfigPWin(pwin);

    /* The database, under a scene with a light (w 0: a direction) and a
     * lit white material that the database's own states override: a
     * terrain of bare heights is shaded by the light too. */
    db = ztdLoadFile(argv[1]);
    if (db == NULL) {
        fprintf(stderr, "first_app: %s did not load\n", argv[1]);
        return 1;
    }
    scene = ztNewScene();
    mtl = ztNewMtl(NULL);
    ztMtlSide(mtl, ZTMTL_BOTH);
    ztMtlColorMode(mtl, ZTMTL_BOTH, ZTMTL_CMODE_OFF);
    ztMtlColor(mtl, ZTMTL_AMBIENT, 0.4f, 0.4f, 0.4f);
    ztMtlColor(mtl, ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.8f);
    lit = ztNewGState(NULL);
    ztGStateMode(lit, ZTSTATE_ENLIGHTING, 1);
    ztGStateAttr(lit, ZTSTATE_FRONTMTL, mtl);
    ztSceneGState(scene, lit);
    sun = ztNewLSource();
    ztAddChild((ztGroup *)scene, (ztNode *)sun);
    ztAddChild((ztGroup *)scene, db);
    ztGetNodeBSphere(db, &bound);
    if (!(bound.radius > 0.0f))
        bound.radius = 1.0f;

    /* The axes the eye circles in: east, north and the database's up (x,
     * y and z unless a terrain leans more than 5 degrees from +Z; east is
     * then across +Z and up, on the earth the local east). */
    addTerrainUp(db, sum);
    ztSetVec3d(&up, sum[0], sum[1], sum[2]);
    if (!(ztNormalizeVec3d(&up) > 0.0) || up.vec[2] >= COS_5_DEGREES)
        ztSetVec3d(&up, 0.0, 0.0, 1.0);
    ztSetVec3d(&east, -up.vec[1], up.vec[0], 0.0);
    if (!(ztNormalizeVec3d(&east) > 0.0))
        ztSetVec3d(&east, 1.0, 0.0, 0.0);
    ztCrossVec3d(&north, &up, &east);
    ztMakeIdentMat(&axes);
    for (k = 0; k < 3; k++) {
        axes.mat[0][k] = (float)east.vec[k];
        axes.mat[1][k] = (float)north.vec[k];
        axes.mat[2][k] = (float)up.vec[k];
    }
    /* The light from the south-west and above. */
    ztLSourcePos(sun, (float)(-0.6 * east.vec[0] - 0.3 * north.vec[0] + 0.8 * up.vec[0]),
                 (float)(-0.6 * east.vec[1] - 0.3 * north.vec[1] + 0.8 * up.vec[1]),
                 (float)(-0.6 * east.vec[2] - 0.3 * north.vec[2] + 0.8 * up.vec[2]), 0.0f);

    /* One channel in the window, looking at the scene, drawn by the
     * callback above. */
    chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 0.01f * bound.radius, 10.0f * bound.radius);
    ztChanFOV(chan, 45.0f, -1.0f); /* -1: the vertical field follows the window's shape */
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawChannel);
    picture.pixels = (unsigned char *)calloc((size_t)WIDTH * HEIGHT, 3);
    if (picture.pixels == NULL)
        return 1;

    /* The frames: the eye circles the database at three radii from its
     * centre and one above it, a degree a frame clockwise seen from above,
     * looking at the centre (heading 0 looks north, pitch -18.4 degrees
     * down to the centre). */
    for (i = 0; i < FRAMES; i++) {
        ztMatrix turn, view;
        /* heading, pitch and roll in degrees; a heading's second row is
         * the way it looks */
        ztMakeEulerMat(&turn, -(float)i, -18.4f, 0.0f);
        ztMultMat(&view, &turn, &axes);
        ztMakeEulerMat(&turn, -(float)i, 0.0f, 0.0f);
        for (k = 0; k < 3; k++)
            view.mat[3][k] = bound.center.vec[k] +
                             bound.radius * (float)(-3.0 * (turn.mat[1][0] * east.vec[k] +
                                                            turn.mat[1][1] * north.vec[k]) +
                                                    up.vec[k]);
        ztChanViewMat(chan, &view);
        picture.frame = i;
        ztFrame(); /* the application's turn, then cull and draw, then the swap */
        if (i == 0 && !ztIsPWinOpen(pwin)) {
            fprintf(stderr, "first_app: the window did not open: no X server answers at "
                            "DISPLAY, nor at :0\n");
            return 1;
        }
    }
    if (!picture.read) {
        fprintf(stderr, "first_app: the last frame could not be read back\n");
        return 1;
    }

    /* Pixels other than the channel's clear colour show the database. */
    for (i = 0; i < WIDTH * HEIGHT; i++) {
        int differs = 0;
        for (k = 0; k < 3; k++)
            differs |= abs(picture.pixels[3 * i + k] - (int)(picture.clear[k] * 255.0f + 0.5f)) > 1;
        covered += differs;
    }
    free(picture.pixels);
    printf("first_app: %d frames of %s drawn; the last covers %.1f%% of the window\n", FRAMES,
           argv[1], 100.0 * (double)covered / (WIDTH * HEIGHT));
    return covered > 0 ? 0 : 3;
}

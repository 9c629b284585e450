/* A first application to start from: the database named on the command
 * line, loaded through the database-utility library (any format a loader
 * reads) into a scene with a light, seen by one channel of a pipe window
 * whose eye circles it, drawn for two seconds of frames; then it reports
 * how much of the window the last frame's database covers.
 *
 *   first_app DATABASE
 *
 * Built against a toolkit installed under /opt/zentro (it calls OpenGL
 * itself, to read the picture back, so it names -lGL):
 *
 *   export PKG_CONFIG_PATH=/opt/zentro/lib/pkgconfig
 *   cc first_app.c -o first_app $(pkg-config --cflags --libs zentro-ztdu) -lGL \
 *      -Wl,-rpath,/opt/zentro/lib
 *
 * Exits 0 when the database was drawn, 1 when it did not load and 3 when
 * nothing of it was in the picture. */
#include <zt.h>   /* libzt: the frame loop, pipe windows, channels, nodes (and libqv) */
#include <ztdu.h> /* the database-utility library: ztdLoadFile */

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>

#define WIDTH 640
#define HEIGHT 480
#define FRAMES 120
#define COS_DEGREE 0.99984770f
#define SIN_DEGREE 0.01745241f

int main(int argc, char **argv)
{
    ztPipe *pipe;
    ztPipeWindow *pwin;
    ztChannel *chan;
    ztScene *scene;
    ztLightSource *sun;
    ztNode *db;
    ztSphere bound;
    unsigned char *pixels;
    float clear[4], dx, dy;
    long covered = 0;
    int i;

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

    /* The database, under a scene with a light from above (w 0: a
     * direction) for the database's lit materials. */
    db = ztdLoadFile(argv[1]);
    if (db == NULL) {
        fprintf(stderr, "first_app: %s did not load\n", argv[1]);
        return 1;
    }
    scene = ztNewScene();
    sun = ztNewLSource();
    ztLSourcePos(sun, -0.6f, -0.3f, 0.8f, 0.0f);
    ztAddChild((ztGroup *)scene, (ztNode *)sun);
    ztAddChild((ztGroup *)scene, db);
    ztGetNodeBSphere(db, &bound);
    if (!(bound.radius > 0.0f))
        bound.radius = 1.0f;

    /* One channel in the window, looking at the scene. */
    chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 0.01f * bound.radius, 10.0f * bound.radius);
    ztChanFOV(chan, 45.0f, -1.0f); /* -1: the vertical field follows the window's shape */

    /* The frames: the eye circles the database at three radii from its
     * centre and one above it, a degree a frame, looking at the centre
     * (heading 0 looks along +Y, pitch -18.4 degrees down to the centre). */
    dx = 0.0f;
    dy = -3.0f * bound.radius;
    for (i = 0; i < FRAMES; i++) {
        ztVec3 xyz, hpr;
        const float x = dx;
        xyz.vec[0] = bound.center.vec[0] + dx;
        xyz.vec[1] = bound.center.vec[1] + dy;
        xyz.vec[2] = bound.center.vec[2] + bound.radius;
        hpr.vec[0] = -(float)i; /* heading, degrees */
        hpr.vec[1] = -18.4f;    /* pitch */
        hpr.vec[2] = 0.0f;      /* roll */
        ztChanView(chan, &xyz, &hpr);
        ztFrame(); /* the application's turn, then cull and draw, then the swap */
        /* A degree clockwise, seen from above, for the next frame. */
        dx = COS_DEGREE * x + SIN_DEGREE * dy;
        dy = -SIN_DEGREE * x + COS_DEGREE * dy;
    }

    /* What the last frame drew: the back buffer still holds it after the
     * swap. Pixels other than the channel's clear colour show the
     * database. */
    pixels = (unsigned char *)malloc((size_t)WIDTH * HEIGHT * 3);
    if (pixels == NULL)
        return 1;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    for (i = 0; i < WIDTH * HEIGHT; i++) {
        int k, differs = 0;
        for (k = 0; k < 3; k++)
            differs |= abs(pixels[3 * i + k] - (int)(clear[k] * 255.0f + 0.5f)) > 1;
        covered += differs;
    }
    free(pixels);
    printf("first_app: %d frames of %s drawn; the last covers %.1f%% of the window\n", FRAMES,
           argv[1], 100.0 * (double)covered / (WIDTH * HEIGHT));
    return covered > 0 ? 0 : 3;
}

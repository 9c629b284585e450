/* An application built outside the tree against an installed toolkit, in
 * C: a pipe window, the OpenFlight file named on the command line loaded
 * through ztdLoadFile (which finds the loader beside the installed
 * libraries), one frame drawn looking straight down on its triangle, and
 * the pixels read back. It calls libzt and libztdu only, so it links with
 * -lztdu -lzt alone as well as through pkg-config.
 *
 *   app FILE.flt X Y     X Y: a point of the triangle, seen at the centre
 *
 * Exits 0 when the centre pixel shows the triangle (red over green over
 * blue, as its colour) and the corner pixel the cleared background. */
#include <zt.h>
#include <ztdu.h>

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    ztPipeWindow *pwin;
    ztChannel *chan;
    ztScene *scene;
    ztNode *db;
    ztVec3 xyz, hpr;
    unsigned char centre[4] = {0, 0, 0, 0}, corner[4] = {0, 0, 0, 0};

    if (argc != 4)
        return 2;
    if (ztInit() != 1 || ztConfig() != 1)
        return 3;
    pwin = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pwin, 0, 0, 64, 64);
    ztConfigPWin(pwin);

    db = ztdLoadFile(argv[1]);
    if (db == NULL) {
        fprintf(stderr, "app: %s did not load\n", argv[1]);
        return 4;
    }
    scene = ztNewScene();
    ztAddChild((ztGroup *)scene, db);
    chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 0.5f, 100.0f);
    ztChanFOV(chan, 45.0f, 45.0f);
    xyz.vec[0] = (float)atof(argv[2]);
    xyz.vec[1] = (float)atof(argv[3]);
    xyz.vec[2] = 3.0f;
    hpr.vec[0] = 0.0f;
    hpr.vec[1] = -90.0f;
    hpr.vec[2] = 0.0f;
    ztChanView(chan, &xyz, &hpr);

    ztFrame();
    glReadBuffer(GL_BACK);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    printf("app: centre %d %d %d, corner %d %d %d\n", centre[0], centre[1], centre[2],
           corner[0], corner[1], corner[2]);
    if (glGetError() != GL_NO_ERROR)
        return 5;
    if (!(centre[0] > centre[1] && centre[1] > centre[2]))
        return 6;
    if (corner[0] == centre[0] && corner[1] == centre[1] && corner[2] == centre[2])
        return 7;
    return 0;
}

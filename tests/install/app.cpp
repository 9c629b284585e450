// An application built outside the tree against an installed toolkit, in
// C++ through the CMake package: the same check as app.c (a pipe window,
// an OpenFlight file loaded through ztdLoadFile, one frame looking
// straight down on its triangle, the pixels read back), written as a C++
// program would be. It calls libzt and libztdu only, so it also links with
// -lztdu -lzt alone.
//
//   app FILE.flt X Y
#include <zt.h>
#include <ztdu.h>

#include <GL/gl.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Pixel = std::array<unsigned char, 4>;

Pixel readPixel(int x, int y)
{
    Pixel p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    if (ztInit() != 1 || ztConfig() != 1)
        return 3;
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pwin = ztNewPWin(pipe);
    ztPWinOriginSize(pwin, 0, 0, 64, 64);
    ztConfigPWin(pwin);

    const std::string file = argv[1];
    ztNode *db = ztdLoadFile(file.c_str());
    if (db == nullptr) {
        std::fprintf(stderr, "app: %s did not load\n", file.c_str());
        return 4;
    }
    ztScene *scene = ztNewScene();
    ztAddChild(reinterpret_cast<ztGroup *>(scene), db);
    ztChannel *chan = ztNewChan(pipe);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 0.5f, 100.0f);
    ztChanFOV(chan, 45.0f, 45.0f);
    ztVec3 xyz(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr), 3.0f);
    ztVec3 hpr(0.0f, -90.0f, 0.0f);
    ztChanView(chan, &xyz, &hpr);

    ztFrame();
    glReadBuffer(GL_BACK);
    const Pixel centre = readPixel(32, 32), corner = readPixel(0, 0);
    std::printf("app: centre %d %d %d, corner %d %d %d\n", centre[0], centre[1], centre[2],
                corner[0], corner[1], corner[2]);
    if (glGetError() != GL_NO_ERROR)
        return 5;
    if (!(centre[0] > centre[1] && centre[1] > centre[2]))
        return 6;
    return centre == corner ? 7 : 0;
}

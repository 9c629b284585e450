// A small static scene for frame benchmarks: 16 quads of 0.8 x 0.8 on a
// 4 x 4 grid around the origin in the x-z plane, one geode each under a
// group, facing an eye on -Y; and the channel of a pipe window they are
// drawn in.
#ifndef ZT_BENCH_SMALLSCENE_H
#define ZT_BENCH_SMALLSCENE_H

#include <zt.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>

#include <algorithm>
#include <vector>

namespace smallbench {

// A channel filling a pipe window of w x h pixels at the screen's corner.
inline ztChannel *windowChannel(int w, int h)
{
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pwin = ztNewPWin(pipe);
    ztPWinOriginSize(pwin, 0, 0, w, h);
    ztConfigPWin(pwin);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    return chan;
}

// Quadrilaterals of the corners given (x, y, z each) in one colour.
inline ztGeoSet *quads(const std::vector<float> &corners, float r, float g, float b)
{
    float *coords = static_cast<float *>(ztMemory::malloc(corners.size() * sizeof(float), NULL));
    std::copy(corners.begin(), corners.end(), coords);
    float *colour = static_cast<float *>(ztMemory::malloc(4 * sizeof(float), NULL));
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = 1;
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims((int)(corners.size() / 12));
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, colour, NULL);
    gs->setGState(new ztGeoState);
    return gs;
}

inline ztGeoSet *quad(float x, float z)
{
    return quads({x, 0, z, x + 0.8f, 0, z, x + 0.8f, 0, z + 0.8f, x, 0, z + 0.8f}, 1, 0.4f, 0.4f);
}

inline ztScene *scene16()
{
    ztScene *scene = ztNewScene();
    ztGroup *group = ztNewGroup();
    for (int i = 0; i < 16; i++) {
        ztGeode *g = ztNewGeode();
        ztAddGSet(g, quad((float)(i % 4) - 2, (float)(i / 4) - 2));
        ztAddChild(group, (ztNode *)g);
    }
    ztAddChild((ztGroup *)scene, (ztNode *)group);
    return scene;
}

} // namespace smallbench

#endif

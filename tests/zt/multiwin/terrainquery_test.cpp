// A terrain's point queries with several windows: a vehicle's query
// array ahead of its channel is answered as with that channel alone when
// windows whose channels see the same ground from far away (on a coarser
// surface) are added, whatever the order of the windows.
#include <gtest/gtest.h>

#include "grid.h"
#include "multiwin.h"

#include <zt.h>
#include <ztASD.h>
#include <ztFlux.h>
#include <ztMemory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace terraintest;

namespace {

// Where a channel stands and looks.
struct Eye {
    float xyz[3], hpr[3];
};

// Near the query points: they lie on the finest levels.
const Eye kNear = {{28, 8, 14}, {0, -35, 0}};
// Some 300 units away, before and beside the grid: the coarse levels.
const Eye kFar = {{32, -300, 100}, {0, -17, 0}};
const Eye kFarSide = {{-280, 24, 90}, {-90, -17, 0}};

// 8 x 8 quads of side 8 with 4 levels; under these channels' LOD scale
// (about 0.23) the finest level within some 22 units of an eye, the
// coarsest beyond some 66.
ztASD *terrainNode()
{
    Forest fr = buildGrid(Grid{8, 4, 1.0f});
    for (int k = 0; k < (int)fr.lods.size(); k++)
        fr.lods[k] = {36.0f - 8.0f * k, 8.0f};
    scale(fr, 8);
    return nodeOf(fr);
}

// The positions answered for the array, 3 floats a point.
std::vector<float> answers(ztFlux *results, int n)
{
    std::vector<float> v((size_t)n * 3);
    memcpy(v.data(), results->getCurData(), v.size() * sizeof(float));
    return v;
}

TEST(MultiWindowTerrain, PointQueriesAnswerAsWithTheNearChannelAlone)
{
    multiwin::startLibrary();
    ztASD *asd = terrainNode();
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)asd);
    ztRef(scene);

    // A vehicle's points ahead of the near channel, above the ground.
    std::vector<float> points;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            points.insert(points.end(), {23.0f + 3.0f * i, 19.0f + 3.0f * j, 30.0f});
    const int n = (int)points.size() / 3;
    ztFlux *results = new ztFlux((unsigned int)n * 3 * sizeof(float), ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(results);
    ASSERT_EQ(ztASDAddQueryArray(asd, points.data(), NULL, n, ZTASD_QUERY_POSITION, results), 0);

    struct Case {
        const char *name;
        std::vector<Eye> eyes; // one window each, in order
    };
    const Case cases[] = {
        {"the near channel alone", {kNear}},
        {"a far channel alone", {kFar}},
        {"the near channel, then a far one", {kNear, kFar}},
        {"a far channel, then the near one", {kFar, kNear}},
        {"far channels on either side of the near one", {kFar, kNear, kFarSide}},
    };
    std::vector<float> alone;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t next = 0;
        auto view = [&](ztChannel *chan) {
            multiwin::defaultView(chan);
            ztChanNearFar(chan, 1, 3000);
            const Eye &e = c.eyes[next++];
            ztVec3 xyz(e.xyz[0], e.xyz[1], e.xyz[2]), hpr(e.hpr[0], e.hpr[1], e.hpr[2]);
            ztChanView(chan, &xyz, &hpr);
        };
        const multiwin::Setup setup = {c.name, (int)c.eyes.size(), false, -1, -1};
        multiwin::Rig rig(setup, scene, 64, 48, view);
        // Evaluations use the channels recorded two frames earlier.
        rig.frames(5);
        const std::vector<float> got = answers(results, n);
        // Cleared, so that the next case reads only its own answers.
        memset(results->getWritableData(), 0, results->getDataSize());
        results->writeComplete();
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 2; k++)
                ASSERT_NEAR(got[(size_t)i * 3 + k], points[(size_t)i * 3 + k], 1e-3f)
                    << "point " << i << " is answered below itself";
        if (alone.empty()) {
            alone = got;
        } else if (c.eyes.size() == 1) {
            // The far channel's surface is another: the cases below tell
            // the surfaces apart.
            float most = 0;
            for (size_t i = 0; i < got.size(); i++)
                most = std::max(most, std::fabs(got[i] - alone[i]));
            EXPECT_GT(most, 0.25f);
        } else {
            EXPECT_EQ(got, alone);
        }
    }
    ztMemory::unrefDelete(results);
    ztUnrefDelete(scene);
}

} // namespace

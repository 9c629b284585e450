// Boxes under transforms intersected here and by OpenSceneGraph's
// line-segment intersector (a peer program run on the same scene in the
// same test): the nearest hits agree.
#include "isecttest.h"

#include "support/tempdir.h"
#include "xtools.h"

#include <fstream>
#include <sstream>

// The scene text and the node tree are built side by side from the same numbers. The peer runs
// once over the whole text, and its answers are then read back in the order the segments were
// written.
TEST(PeerIsect, NearestHitsMatchOpenSceneGraph)
{
#ifndef ZT_OSG_ISECT_PEER
    GTEST_SKIP() << "OpenSceneGraph's development package is not installed";
#else
    walktest::configure();
    std::mt19937 rng(6161);
    std::uniform_real_distribution<float> angle(-180, 180), at(-40, 40), size(0.5f, 4),
        scale(0.5f, 2), unit(-1, 1);
    ztGroup *root = walktest::kept(new ztGroup);
    zttest::TempDir dir;
    std::ofstream scene(dir.path("scene.txt"));
    // Nine significant digits carry a float through text unchanged, so both programs start from
    // the same values.
    scene.precision(9);
    // The bits of a corner's number choose hi or lo, bit 0 for X, 1 for Y and 2 for Z: corner 5 is
    // (hi, lo, hi). The table and the split 0 1 2, 0 2 3 match the peer's, so both sides intersect
    // the same triangles.
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int b = 0; b < 80; b++) {
        const ztVec3 lo(-size(rng), -size(rng), -size(rng)), hi(size(rng), size(rng), size(rng));
        ztDCS *dcs = new ztDCS;
        dcs->nb_setRot(angle(rng), angle(rng), angle(rng));
        dcs->nb_setTrans(at(rng), at(rng), at(rng));
        dcs->nb_setScale(scale(rng), scale(rng), scale(rng));
        // Read back after rotation, translation and scale are all set, so the peer gets the
        // complete transform.
        ztMatrix m;
        dcs->nb_getMat(m);
        std::vector<ztVec3> v;
        auto corner = [&](int i) {
            return ztVec3(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
        };
        for (const auto &f : faces)
            for (int k : {0, 1, 2, 0, 2, 3})
                v.push_back(corner(f[k]));
        float *coords = static_cast<float *>(ztMemory::malloc((unsigned int)(v.size() * 12)));
        for (size_t i = 0; i < v.size(); i++)
            for (int k = 0; k < 3; k++)
                coords[3 * i + k] = v[i][k];
        ztGeoSet *gset = new ztGeoSet;
        gset->setPrimType(ZTGS_TRIS);
        gset->setNumPrims(12);
        gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
        ztGeode *geode = new ztGeode;
        geode->nb_addGSet(gset);
        dcs->nb_addChild(geode);
        root->nb_addChild(dcs);
        scene << "B " << lo[0] << ' ' << lo[1] << ' ' << lo[2] << ' ' << hi[0] << ' ' << hi[1]
              << ' ' << hi[2];
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                scene << ' ' << m.mat[r][c];
        scene << '\n';
    }
    const int batches = 20;
    std::vector<ztSegSet> requests;
    for (int b = 0; b < batches; b++) {
        ztSegSet set = isecttest::request(ZTSS_TRIS);
        for (int i = 0; i < ZT_MAX_SEGS; i++) {
            ztVec3 d(unit(rng), unit(rng), unit(rng));
            d.normalize();
            // Each segment is 140 long and has its middle at a random point within 20 of the
            // origin on each axis, which leads it through the region where the boxes are
            // scattered.
            const ztVec3 a = d * -70.0f + ztVec3(at(rng), at(rng), at(rng)) * 0.5f;
            const ztVec3 q = a + d * 140.0f;
            isecttest::segment(&set, i, a, q);
            scene << "G " << a[0] << ' ' << a[1] << ' ' << a[2] << ' ' << q[0] << ' ' << q[1]
                  << ' ' << q[2] << '\n';
        }
        requests.push_back(set);
    }
    // Closing writes out what is still buffered; without it the peer could read a scene that lacks
    // its last lines.
    scene.close();
    std::istringstream peer(zttest::run(std::string(ZT_OSG_ISECT_PEER) + " < " +
                                        dir.path("scene.txt")));
    int hits = 0;
    for (int b = 0; b < batches; b++) {
        ztHit **h[ZT_MAX_SEGS];
        root->nb_isect(&requests[b], h);
        for (int i = 0; i < ZT_MAX_SEGS; i++) {
            std::string line;
            // The peer writes one line per segment, 640 in all, so batch 2 segment 5 reads the
            // 70th. A missing line ends the test, since later answers would have nothing to pair
            // with.
            ASSERT_TRUE(std::getline(peer, line));
            std::istringstream in(line);
            std::string word;
            in >> word;
            const ztHit *r = h[i][0];
            const std::string where = "batch " + std::to_string(b) + " segment " +
                                      std::to_string(i) + ": " + line;
            if (word == "miss") {
                EXPECT_EQ(r->status, 0u) << where;
                continue;
            }
            ASSERT_TRUE(r->status & ZTHITF_HIT) << where;
            hits++;
            float x, y, z;
            in >> x >> y >> z;
            ztVec3 w;
            // The peer reports world points, while a hit holds its point in the box's own
            // coordinates.
            w.xformPt(r->point, r->matrix);
            EXPECT_NEAR(w[0], x, 2e-3) << where;
            EXPECT_NEAR(w[1], y, 2e-3) << where;
            EXPECT_NEAR(w[2], z, 2e-3) << where;
        }
    }
    EXPECT_GT(hits, 100);
#endif
}

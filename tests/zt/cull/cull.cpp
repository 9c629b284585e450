#include "zt/cull/cull.h"

#include "support/tempdir.h"
#include "xtools.h"

#include <fstream>
#include <sstream>

namespace culltest {

std::vector<std::string> billboardCalls;
std::vector<Seen> seen;

int recordSeen(ztTraverser *trav, void *data)
{
    seen.push_back({ztGetTravChan(trav), ztGetTravNode(trav), data, ztGetTravIndex(trav)});
    return 0;
}

namespace {

struct Kept {
    std::vector<void *> objects;
    // Runs at static destruction and releases the newest object first. An object kept twice was
    // also referenced twice, so the releases balance.
    ~Kept()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            ztMemory::unrefDelete(*it);
    }
} kept;

} // namespace

void keepObject(void *obj)
{
    ztMemory::ref(obj);
    kept.objects.push_back(obj);
}

ztGeoSet *quad(float x0, float y0, float x1, float y1, float z, const float rgba[4],
               ztGeoState *gstate)
{
    float *coords = static_cast<float *>(ztMemory::malloc(12 * sizeof(float), NULL));
    // Corners go round counter-clockwise seen from +Z when x0 < x1 and y0 < y1, agreeing with the
    // normal: 0, 0, 2, 1 gives (0,0), (2,0), (2,1), (0,1).
    const float c[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    for (int i = 0; i < 12; i++)
        coords[i] = c[i];
    float *color = static_cast<float *>(ztMemory::malloc(4 * sizeof(float), NULL));
    for (int i = 0; i < 4; i++)
        color[i] = rgba[i];
    float *normal = static_cast<float *>(ztMemory::malloc(3 * sizeof(float), NULL));
    normal[0] = normal[1] = 0;
    normal[2] = 1;
    ztGeoSet *gs = made(new ztGeoSet);
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, color, NULL);
    gs->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, normal, NULL);
    // Only a state created here is kept; a caller's own gstate gets no reference from
    // keepObject().
    gs->setGState(gstate ? gstate : made(new ztGeoState));
    return gs;
}

namespace {

// Undoes asBillboard(), so the hooks work only on pointers that came from a FakeBillboard.
FakeBillboard *fake(ztBillboard *b) { return reinterpret_cast<FakeBillboard *>(b); }

} // namespace

std::map<std::string, std::vector<double>> oracle(const std::string &mode,
                                                  const std::vector<std::string> &lines)
{
    zttest::TempDir dir;
    {
        // The inner scope closes the file, so every case is flushed before the script reads it.
        std::ofstream out(dir.path("cases.txt"));
        for (const std::string &line : lines)
            out << line << '\n';
    }
    const std::string command =
        "/usr/bin/python3 " ZT_CULL_ORACLE " " + mode + " " + dir.path("cases.txt");
    std::istringstream in(zttest::run(command));
    std::map<std::string, std::vector<double>> answers;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // A line "a 1 2.5" becomes answers["a"] = {1, 2.5}. A repeated name extends the same
        // entry, so case names must be distinct for the count below to match.
        std::vector<double> &v = answers[name];
        for (double x; fields >> x;)
            v.push_back(x);
    }
    EXPECT_EQ(answers.size(), lines.size()) << command << " (python3-numpy: scripts/setup.sh)";
    return answers;
}

void installBillboardHooks()
{
    billboardCalls.clear();
    _ztCullHooks.bboardNumGSets = [](ztBillboard *b) { return (int)fake(b)->gsets.size(); };
    _ztCullHooks.bboardGSet = [](ztBillboard *b, int i) { return fake(b)->gsets[i]; };
    _ztCullHooks.bboardPos = [](ztBillboard *b, int i, ztVec3 &pos) {
        // positions may be shorter than gsets; the missing ones sit at the origin.
        pos = i < (int)fake(b)->positions.size() ? fake(b)->positions[i] : ztVec3(0, 0, 0);
    };
    _ztCullHooks.bboardBegin = [](ztBillboard *b) {
        billboardCalls.push_back("begin");
        fake(b)->sprite->begin();
    };
    _ztCullHooks.bboardDraw = [](ztBillboard *b, int i, _ztCuller *, ztVec3 *) {
        billboardCalls.push_back("draw " + std::to_string(i));
        fake(b)->gsets[i]->draw();
        // Drawing the last set closes the sprite opened by bboardBegin: with three sets, that is
        // index 2.
        if (i == (int)fake(b)->gsets.size() - 1)
            ztSprite::end();
    };
    _ztCullHooks.bboardDrawInto = [](ztBillboard *b, ztGeoState *gs, ztDispList *dl,
                                     ztStatsValGeom *stats, int i, _ztCuller *, ztVec3 *) {
        billboardCalls.push_back("into " + std::to_string(i));
        fake(b)->gsets[i]->qv_draw(gs, dl, stats);
    };
}

} // namespace culltest

// Values a channel cannot draw with, given to its view, view offsets and
// level-of-detail setters and to a LOD node's: each is refused with the
// toolkit's warning, every value set before stays, and the next frame
// draws what the frame before it drew.
#include "multiwin.h"

#include "support/notifycapture.h"

#include <zt.h>

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const float kNaN = NAN, kInf = INFINITY;

void push(std::vector<double> &out, const float *v, int n)
{
    out.insert(out.end(), v, v + n);
}

void push(std::vector<double> &out, const double *v, int n)
{
    out.insert(out.end(), v, v + n);
}

// Everything the setters under test set, as read back.
std::vector<double> stateOf(ztChannel *chan, ztLOD *lod, ztLODState *state)
{
    std::vector<double> s;
    ztVec3 xyz, hpr;
    ztGetChanView(chan, &xyz, &hpr);
    push(s, xyz.vec, 3);
    push(s, hpr.vec, 3);
    ztVec3d xyzD, hprD;
    ztGetChanViewD(chan, &xyzD, &hprD);
    push(s, xyzD.vec, 3);
    push(s, hprD.vec, 3);
    ztMatrix m;
    ztGetChanViewMat(chan, &m);
    push(s, &m.mat[0][0], 16);
    ztGetChanOffsetViewMat(chan, &m);
    push(s, &m.mat[0][0], 16);
    ztMatrix4d md;
    ztGetChanViewMatD(chan, &md);
    push(s, &md.mat[0][0], 16);
    ztGetChanViewOffsets(chan, &xyz, &hpr);
    push(s, xyz.vec, 3);
    push(s, hpr.vec, 3);
    for (int attr = ZTCHANLOD_RANGE_SCALE; attr <= ZTCHANLOD_FOV_WEIGHT; attr++)
        s.push_back(ztGetChanLODAttr(chan, attr));
    float filter[5];
    ztGetChanStressFilter(chan, &filter[0], &filter[1], &filter[2], &filter[3], &filter[4]);
    push(s, filter, 5);
    s.push_back(ztGetChanStress(chan));
    for (int i = 0; i < ztGetLODNumRanges(lod); i++)
        s.push_back(ztGetLODRange(lod, i));
    for (int i = -1; i < ztGetLODNumTransitions(lod); i++)
        s.push_back(ztGetLODTransition(lod, i));
    float centre[3];
    ztGetLODCenter(lod, centre);
    push(s, centre, 3);
    for (int i = 0; i < ZTLODSTATE_NUM_ATTRS; i++)
        s.push_back(ztGetLODStateAttr(state, i));
    return s;
}

} // namespace

TEST(HostileValues, RefusedWithAWarningKeepingWhatWasSetAndTheFrame)
{
    multiwin::startLibrary();
    const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    ztScene *scene = multiwin::twoChildLOD(12, 1000, (ztNode *)multiwin::flatQuad(-2, 2, red),
                                           (ztNode *)multiwin::flatQuad(-2, 2, green));
    ztLOD *lod = (ztLOD *)ztGetChild((ztGroup *)scene, 0);
    ztLODTransition(lod, -1, 2);
    const ztVec3 centre(0.5f, 0, 0.25f);
    ztLODCenter(lod, &centre);
    ztLODState *state = ztNewLODState();
    ztLODStateAttr(state, 2, 0.5f);

    // Two channels side by side, the second in the first's view share
    // group with offsets of its own that carry its eye 10^38 away.
    const multiwin::Setup two = {"two channels", 1, false, -1, -1, {}, 2};
    multiwin::Rig rig(two, scene, 96, 48);
    ztChannel *chan = rig.channel(0), *member = rig.channel(1);
    ASSERT_EQ(ztAttachChan(chan, member), 1);
    const ztVec3d xyz(0.25, -10, 0.5), hpr(2, 1, 0);
    ztChanViewD(chan, &xyz, &hpr);
    const ztVec3 offXyz(0.5f, 0, 0.25f), offHpr(3, 1, 0);
    ztChanViewOffsets(chan, &offXyz, &offHpr);
    const ztVec3 farXyz(1e38f, 0, 0), zero(0, 0, 0);
    ztChanViewOffsets(member, &farXyz, &zero);
    ztChanLODAttr(chan, ZTCHANLOD_RANGE_SCALE, 0.75f);
    ztChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT, 0);
    ztChanLODAttr(chan, ZTCHANLOD_STRESS_SIZE_LIMIT, 3);
    // No step of stress: the frames draw alike whatever their load.
    ztChanStressFilter(chan, 1, 0.6f, 0.8f, 0, 4);
    ztChanLODState(chan, state);
    rig.frames(2);
    const std::vector<uint32_t> picture = rig.pixels(0);
    ASSERT_GT(multiwin::exactly(picture, 0x0000ffu), 0) << "the LOD's near child is in view";

    const auto matrix = [](int row, int col, float v) {
        ztMatrix m;
        m.makeIdent();
        m.mat[row][col] = v;
        return m;
    };
    const auto matrixD = [](int row, int col, double v) {
        ztMatrix4d m;
        m.makeIdent();
        m.mat[row][col] = v;
        return m;
    };
    const std::string view = "ztChannel::nb_setView() ", viewD = "ztChannel::nb_setViewD() ",
                      mat = "ztChannel::nb_setViewMat() ", matD = "ztChannel::nb_setViewMatD() ",
                      offsets = "ztChannel::nb_setViewOffsets() ";
    const std::string notFinite = "Values not finite: ignored.",
                      drawsNot = "Values give a view that is not finite: ignored.";
    const std::string lodAttr = "ztChannel::nb_setLODAttr() " + notFinite;
    const struct {
        const char *name;
        std::function<void()> call;
        std::string warning;
    } cases[] = {
        {"a view at NaN", [&] { const ztVec3 p(kNaN, 0, 0); ztChanView(chan, &p, &zero); },
         view + notFinite},
        {"a view turned by infinity",
         [&] { const ztVec3 a(0, kInf, 0); ztChanView(chan, &zero, &a); }, view + notFinite},
        {"a view turned by 3e38 degrees",
         [&] { const ztVec3 a(3e38f, 0, 0); ztChanView(chan, &zero, &a); }, view + drawsNot},
        {"a view carrying a sharing member's offset eye beyond float",
         [&] { const ztVec3 p(3e38f, 0, 0); ztChanView(chan, &p, &zero); }, view + drawsNot},
        {"a double view at -infinity",
         [&] { const ztVec3d p(0, -INFINITY, 0), a(0, 0, 0); ztChanViewD(chan, &p, &a); },
         viewD + notFinite},
        {"a double view turned by NaN",
         [&] { const ztVec3d p(0, 0, 0), a(0, 0, NAN); ztChanViewD(chan, &p, &a); },
         viewD + notFinite},
        {"a double view at 1e300",
         [&] { const ztVec3d p(1e300, 0, 0), a(0, 0, 0); ztChanViewD(chan, &p, &a); },
         viewD + drawsNot},
        {"a double view turned by 1e300 degrees",
         [&] { const ztVec3d p(0, 0, 0), a(1e300, 0, 0); ztChanViewD(chan, &p, &a); },
         viewD + drawsNot},
        {"a view matrix with NaN",
         [&] { const ztMatrix m = matrix(1, 2, kNaN); ztChanViewMat(chan, &m); },
         mat + notFinite},
        {"a view matrix with infinity",
         [&] { const ztMatrix m = matrix(3, 0, -kInf); ztChanViewMat(chan, &m); },
         mat + notFinite},
        {"a double view matrix with NaN",
         [&] { const ztMatrix4d m = matrixD(0, 0, NAN); ztChanViewMatD(chan, &m); },
         matD + notFinite},
        {"a double view matrix at 1e300",
         [&] { const ztMatrix4d m = matrixD(3, 2, 1e300); ztChanViewMatD(chan, &m); },
         matD + drawsNot},
        {"offsets at NaN",
         [&] { const ztVec3 p(0, kNaN, 0); ztChanViewOffsets(chan, &p, &offHpr); },
         offsets + notFinite},
        {"offsets turned by infinity",
         [&] { const ztVec3 a(0, 0, -kInf); ztChanViewOffsets(chan, &offXyz, &a); },
         offsets + notFinite},
        {"offsets turned by a heading of 3e38",
         [&] { const ztVec3 a(3e38f, 0, 0); ztChanViewOffsets(chan, &offXyz, &a); },
         offsets + drawsNot},
        {"offsets whose offset view has no finite inverse",
         [&] {
             const ztVec3 p(3e38f, 3e38f, 0), a(45, 0, 0);
             ztChanViewOffsets(chan, &p, &a);
         },
         offsets + drawsNot},
        {"offsets carrying the eye beyond float",
         [&] { const ztVec3 p(FLT_MAX, FLT_MAX, 0); ztChanViewOffsets(chan, &p, &offHpr); },
         offsets + drawsNot},
        {"a range scale of NaN", [&] { ztChanLODAttr(chan, ZTCHANLOD_RANGE_SCALE, kNaN); },
         lodAttr},
        {"a fade range of infinity", [&] { ztChanLODAttr(chan, ZTCHANLOD_FADE_RANGE, kInf); },
         lodAttr},
        {"a stress size limit of -infinity",
         [&] { ztChanLODAttr(chan, ZTCHANLOD_STRESS_SIZE_LIMIT, -kInf); }, lodAttr},
        {"a field-of-view weight of NaN",
         [&] { ztChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT, kNaN); }, lodAttr},
        {"a stress of NaN", [&] { ztChanStress(chan, kNaN); },
         "ztChannel::nb_setStress() " + notFinite},
        {"a stress filter reaching infinity",
         [&] { ztChanStressFilter(chan, 1, 0.6f, 0.8f, 0.1f, kInf); },
         "ztChannel::nb_setStressFilter() " + notFinite},
        {"a LOD state attribute of NaN", [&] { ztLODStateAttr(state, 2, kNaN); },
         "ztLODState::nb_setAttr() " + notFinite},
        {"a LOD range of NaN", [&] { ztLODRange(lod, 1, kNaN); },
         "ztLOD::nb_setRange() " + notFinite},
        {"a new LOD range of infinity", [&] { ztLODRange(lod, 3, kInf); },
         "ztLOD::nb_setRange() " + notFinite},
        {"every LOD transition NaN", [&] { ztLODTransition(lod, -1, kNaN); },
         "ztLOD::nb_setTransition() " + notFinite},
        {"a LOD transition of infinity", [&] { ztLODTransition(lod, 0, kInf); },
         "ztLOD::nb_setTransition() " + notFinite},
        {"a LOD centre at NaN",
         [&] { const ztVec3 c(0, kNaN, 0); ztLODCenter(lod, &c); },
         "ztLOD::nb_setCenter() " + notFinite},
    };
    for (const auto &c : cases) {
        const std::vector<double> before = stateOf(chan, lod, state),
                                  memberBefore = stateOf(member, lod, state);
        zttest::NotifyCapture notes(ZT_NFY_DEBUG);
        c.call();
        EXPECT_EQ(notes.lines(), std::vector<std::string>{"2/1 " + c.warning}) << c.name;
        EXPECT_EQ(stateOf(chan, lod, state), before) << c.name << ": what was set stays";
        EXPECT_EQ(stateOf(member, lod, state), memberBefore)
            << c.name << ": what was set on the sharing member stays";
        rig.frames(1);
        EXPECT_EQ(multiwin::differing(rig.pixels(0), picture), 0)
            << c.name << ": the frame is unchanged";
        multiwin::expectNoGLError(c.name);
    }
}

// Setters whose list grows to the index a caller gives: an index past the
// last one the thing can use (INT_MAX among them, which used to grow a list
// until the process ended) is refused with a Usage warning and changes
// nothing; the last index is taken.
#include <zt.h>

#include "support/notifycapture.h"
#include "zt/nodes/nodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using zttest::Lines;
using zttest::NotifyCapture;

TEST(HostileIndexes, PastTheLastAreRefused)
{
    zttest::configure();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pwin = ztNewPWin(pipe);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    ztPipeVideoChannel *pv = ztNewPVChan(pipe);
    ztTexture *tex = ztNewTex(NULL);
    ztTexture *level = ztNewTex(NULL);
    ztRef(level);
    ztPolytope *ptope = ztNewPtope(NULL);
    ztPlane plane;
    plane.normal.set(0, 0, 1);
    plane.offset = 2;

    // Every list the rows could grow, and what it holds.
    auto snapshot = [&] {
        std::vector<long> s = {chan->zt_getBinOrders().count, chan->zt_getNumBinsDrawn(),
                               ztGetPWinNumPVChans(pwin), ztGetRef(pv),
                               ztGetRef(level),           ztGetPtopeNumFacets(ptope)};
        for (int bin = 0; bin < 8; bin++)
            s.push_back(ztGetChanBinOrder(chan, bin));
        return s;
    };

    const struct {
        const char *what;
        int last;
        std::function<void(int)> set;
        std::function<bool(int)> holds; // the setting at the index is there
        const char *warning;            // with the index for %d
    } rows[] = {
        {"bin order", SHRT_MAX, [&](int i) { ztChanBinOrder(chan, i, 7); },
         [&](int i) { return ztGetChanBinOrder(chan, i) == 7; }, "ztChanBinOrder() Bad bin %d."},
        {"bin sort", SHRT_MAX, [&](int i) { ztChanBinSort(chan, i, ZTSORT_DRAW_ORDER, NULL); },
         [&](int i) { return ztGetChanBinSort(chan, i, NULL) == ZTSORT_DRAW_ORDER; },
         "ztChanBinSort() Bad bin %d."},
        {"pipe video channel", 65535, [&](int i) { ztPWinPVChan(pwin, i, pv); },
         [&](int i) { return ztGetPWinPVChan(pwin, i) == pv; }, "ztPWinPVChan: Bad index %d."},
        {"texture level", 31, [&](int i) { ztTexLevel(tex, i, level); },
         [&](int i) { return ztGetTexLevel(tex, i) == level; },
         "ztTexture::setLevel() - level %d is not one of the 32 levels a texture has"},
        {"polytope facet", 65535, [&](int i) { ztPtopeFacet(ptope, i, &plane); },
         [&](int i) {
             ztPlane p;
             return ztGetPtopeFacet(ptope, i, &p) == 1 && p.offset == 2;
         },
         "ztPolytope::setFacet() Index out of bounds: %d > 65535"},
    };
    for (const auto &r : rows) {
        for (int i : {r.last + 1, INT_MAX}) {
            const std::vector<long> before = snapshot();
            NotifyCapture cap(ZT_NFY_WARN);
            r.set(i);
            char text[160];
            snprintf(text, sizeof text, r.warning, i);
            EXPECT_EQ(cap.lines(), Lines{"2/1 " + std::string(text)}) << r.what << " " << i;
            EXPECT_EQ(snapshot(), before) << r.what << " " << i;
        }
        NotifyCapture cap(ZT_NFY_WARN);
        r.set(r.last);
        EXPECT_EQ(cap.lines(), Lines{}) << r.what;
        EXPECT_TRUE(r.holds(r.last)) << r.what;
    }
    // The channel still draws a frame with a bin at the last index.
    EXPECT_GE(ztFrame(), 0);
    qvDelete(ptope);
    qvDelete(tex);
    ztUnrefDelete(level);
}

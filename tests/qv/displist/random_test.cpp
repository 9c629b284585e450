// Long random sequences of recording, replay, nesting, append, copy and
// reset, compared after every step with a small model of what a list
// holds and where its next draw starts. Fixed seeds; a failure names the
// seed and the step.
#include <qv.h>

#include "qv/displist/dltest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

using dltest::drawLog;
using V = std::vector<int>;

namespace {

// Model tokens: a mark id (>= 0), a frame end, a return, or a nested
// draw of list B.
constexpr int kFrame = -1, kReturn = -2, kNested = -3;

// The read position survives between draws, so a draw that follows a frame end or a return goes on
// behind it. Assigning a fresh FlatModel() models a reset.
struct FlatModel {
    std::vector<int> tokens;
    size_t read = 0;

    // Replays from the read position; answers the interpreter result.
    int draw(V &log, FlatModel *nested)
    {
        // With tokens 5, kFrame, 6 the first draw logs 5, answers ZTDL_END_OF_FRAME and leaves
        // read at 2. The second logs 6, answers ZTDL_END_OF_LIST and sets read back to 0.
        while (read < tokens.size()) {
            int t = tokens[read++];
            if (t >= 0) {
                log.push_back(t);
            } else if (t == kNested) {
                // Only a list with a nested one holds nested draws.
                if (nested != nullptr) {
                    V inner;
                    // This moves the nested model's own read position, so the next draw of B goes
                    // on from here, whether nested or direct. Its result is dropped: a frame end
                    // inside B ends only the nested draw, and A carries on.
                    nested->draw(inner, nullptr);
                    log.insert(log.end(), inner.begin(), inner.end());
                }
            } else {
                // A stop token in last place rewinds at once. With tokens 5, kFrame every draw
                // logs 5 and answers ZTDL_END_OF_FRAME; without the rewind every second draw would
                // be empty.
                if (read == tokens.size())
                    read = 0;
                return t == kFrame ? ZTDL_END_OF_FRAME : ZTDL_RETURN;
            }
        }
        read = 0;
        return ZTDL_END_OF_LIST;
    }
};

// Records one model token into the open list.
void recordToken(int t, int bytes, ztDispList *nested)
{
    // Only marks use the byte size. A nested draw is an ordinary draw() call, which becomes a
    // token because another list is open.
    if (t >= 0)
        dltest::mark(t, bytes);
    else if (t == kFrame)
        ztDispList::addCmd(ZTDL_END_OF_FRAME);
    else if (t == kReturn)
        ztDispList::addCmd(ZTDL_RETURN);
    else if (nested != nullptr)
        nested->draw();
}

class DispListRandom : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

TEST_F(DispListRandom, FlatListsFollowTheModel)
{
    zttest::NotifyCapture quiet(ZT_NFY_WARN);
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        int sizeA = 68 + pick(0, 3) * 20;
        // A's size is 68, 88, 108 or 128. In one seed out of four, on average, B is 8 larger, so
        // appending B meets both equal and unequal sizes.
        int sizeB = pick(0, 3) == 0 ? sizeA + 8 : sizeA;
        ztDispList *a = new ztDispList(ZTDL_FLAT, sizeA), *b = new ztDispList(ZTDL_FLAT, sizeB);
        FlatModel ma, mb;
        int next = 0;
        for (int step = 0; step < 400; step++) {
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            int op = pick(0, 99);
            if (op < 45) {
                // Record a few tokens into A or B.
                bool intoB = pick(0, 3) == 0;
                ztDispList *dl = intoB ? b : a;
                FlatModel &m = intoB ? mb : ma;
                dl->open();
                for (int k = pick(1, 12); k > 0; k--) {
                    // A frame end, a return and a nested draw each have one chance in twenty. For
                    // B the third becomes a mark, so B never draws itself and nesting stays one
                    // level deep.
                    int kind = pick(0, 19), t;
                    if (kind == 0)
                        t = kFrame;
                    else if (kind == 1)
                        t = kReturn;
                    else if (kind == 2 && !intoB)
                        t = kNested;
                    else
                        t = next++;
                    // The model takes no notice of the forced fit: wherever it falls between
                    // tokens, replay must give the same marks.
                    if (pick(0, 9) == 0)
                        dl->qv_forceCmdFit(pick(1, 68));
                    // The size is 4 to 52 bytes in half of the cases and 4 to 516 in the others,
                    // so small and large tokens mix. It does not enter the model either.
                    recordToken(t, 4 + 8 * pick(0, pick(0, 1) ? 64 : 6), b);
                    m.tokens.push_back(t);
                }
                ztDispList::close();
            } else if (op < 75) {
                bool drawB = pick(0, 3) == 0;
                V want, got;
                // The model and the list are each drawn exactly once, since both move their read
                // positions. A's model gets mb because its nested tokens advance B too.
                int wantR = drawB ? mb.draw(want, nullptr) : ma.draw(want, &mb);
                int r = 0;
                got = drawLog(drawB ? b : a, &r);
                // A mismatch ends the test, as the list and its model would be out of step from
                // here on.
                ASSERT_EQ(got, want) << where << (drawB ? " draw B" : " draw A");
                ASSERT_EQ(r, wantR) << where;
            } else if (op < 82) {
                // A may still hold nested draws of a B that was reset; in the model they then add
                // nothing until B is recorded again.
                bool resetB = pick(0, 2) == 0;
                (resetB ? b : a)->reset();
                (resetB ? mb : ma) = FlatModel();
            } else if (op < 90) {
                // Append B (or A itself) to A.
                bool self = pick(0, 4) == 0;
                const ztDispList *src = self ? a : b;
                // The tokens are copied out first: in a self append, inserting a vector's own
                // range into it would use iterators that the growth invalidates.
                std::vector<int> add = self ? ma.tokens : mb.tokens;
                a->append(src);
                // The model grows only when the sizes match, which a self append always meets.
                // With A at 88 and B at 96, A is expected to stay as it was.
                if (src->getSize() == a->getSize())
                    ma.tokens.insert(ma.tokens.end(), add.begin(), add.end());
            } else if (op < 95) {
                // A becomes a copy of B without nested draws.
                ztDispList *c = new ztDispList(ZTDL_FLAT, 68 + pick(0, 50));
                // The copy has a size of its own and is expected to start at its first token,
                // wherever B's read position stands.
                c->copy(b);
                V want, got;
                FlatModel mc;
                mc.tokens = mb.tokens;
                // Several rounds show the copy's own stops and rewind: 1, kFrame, 2 gives 1, then
                // 2, then 1 again.
                for (int round = 0; round < 3; round++) {
                    want.clear();
                    int wantR = mc.draw(want, nullptr);
                    int r = 0;
                    got = drawLog(c, &r);
                    ASSERT_EQ(got, want) << where << " copy round " << round;
                    ASSERT_EQ(r, wantR) << where;
                }
                delete c;
            } else {
                // Reopen A without reset: recording goes on behind.
                a->open();
                // The model is left alone, so opening and closing may neither drop tokens nor move
                // the read position.
                ztDispList::close();
            }
        }
        delete a;
        delete b;
    }
}

TEST_F(DispListRandom, RingListsFollowTheModel)
{
    zttest::NotifyCapture quiet(ZT_NFY_WARN);
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        ztDispList *ring = new ztDispList(ZTDL_RING, 68 + pick(0, 200));
        // Holds what was recorded and not yet drawn. Unlike a flat list, a ring gives each token
        // once, so drawing pops.
        std::deque<int> queue;
        int next = 0;
        std::string where;
        // One draw against the model.
        auto drawOnce = [&]() {
            V want;
            // This also stands for an empty queue: drawing a drained ring logs nothing and reports
            // the end of the list.
            int wantR = ZTDL_END_OF_LIST;
            while (!queue.empty()) {
                int t = queue.front();
                queue.pop_front();
                if (t == kFrame) {
                    wantR = ZTDL_END_OF_FRAME;
                    break;
                }
                want.push_back(t);
            }
            int r = 0;
            V got = drawLog(ring, &r);
            EXPECT_EQ(got, want) << where;
            EXPECT_EQ(r, wantR) << where;
            // Only a draw that ran to the end has read everything written; one stopped by a frame
            // end may leave tokens behind.
            if (wantR == ZTDL_END_OF_LIST) {
                EXPECT_EQ(ring->readCount, ring->writeCount) << where;
            }
            // The lambda returns a value, so it cannot use ASSERT itself; its callers assert on
            // the answer.
            return got == want && r == wantR;
        };
        for (int step = 0; step < 300; step++) {
            where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            int op = pick(0, 9);
            if (op < 5) {
                ring->open();
                for (int k = pick(1, 20); k > 0; k--) {
                    int t = pick(0, 9) == 0 ? kFrame : next++;
                    if (pick(0, 9) == 0)
                        ring->qv_forceCmdFit(pick(1, 68));
                    recordToken(t, 4 + 8 * pick(0, pick(0, 1) ? 64 : 4), nullptr);
                    queue.push_back(t);
                }
                ztDispList::close();
            } else if (op < 9) {
                ASSERT_TRUE(drawOnce());
            } else {
                // Everything is read before the ring is reset.
                while (!queue.empty())
                    ASSERT_TRUE(drawOnce());
                ring->reset();
            }
        }
        where += " (last draws)";
        while (!queue.empty())
            ASSERT_TRUE(drawOnce());
        delete ring;
    }
}

} // namespace

// What the walk tests share: the configured library with a channel whose
// culler records into a display list, geodes holding one box each, the
// geometry sets a cull recorded, the oracle script, and callbacks that
// log their visits.
#ifndef ZT_TESTS_ZT_WALKS_WALKS_H
#define ZT_TESTS_ZT_WALKS_WALKS_H

#include <zt.h>
#include <ztDispList.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace walktest {

typedef std::vector<std::string> Lines;

inline void configure()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

// Keeps obj reachable until the process ends (the tests leave the
// toolkit's objects to the process's end).
void keep(void *obj);
template <class T> T *kept(T *obj)
{
    keep(obj);
    return obj;
}

// A geometry set of two points, lo and hi: its box is [lo, hi].
ztGeoSet *boxSet(const ztVec3 &lo, const ztVec3 &hi);
// A geode holding boxSet(lo, hi), named when name is given.
ztGeode *boxGeode(const ztVec3 &lo, const ztVec3 &hi, const char *name = nullptr);
// A geode whose bound is the static sphere (c, r), holding a set inside it.
ztGeode *sphereGeode(const ztVec3 &c, float r);

// A new channel of pipe 0 whose culler culls and draws for it, with the
// given fields of view, near and far, placed at xyz looking along hpr.
ztChannel *newChannel(float fovH, float fovV, float n, float f, const ztVec3 &xyz,
                      const ztVec3 &hpr);

// Culls root with the channel's culler in cull mode `mode`: the words of
// the draw commands recorded into the open display list, among them the
// geometry sets drawn (the culler's answer in *result).
std::set<const void *> cull(ztChannel *chan, ztNode *root, int mode, int *result = nullptr);

// A request with no segment, mode `mode`, every mask bit, no
// discriminator.
ztSegSet request(int mode);
// Segment i from a to b.
void segment(ztSegSet *set, int i, const ztVec3 &a, const ztVec3 &b);

// The oracle script's answer lines for the input lines.
Lines oracle(const std::string &mode, const Lines &input);
// The same from another oracle script.
Lines oracle(const char *script, const std::string &mode, const Lines &input);

// The visits of the logging callbacks, as "<node name> <pre|post>".
extern Lines visits;
// Per node name, what its logging callbacks answer (pre, post).
struct Answers {
    int pre = ZTTRAV_NEXT;
    int post = ZTTRAV_NEXT;
};
void setAnswers(const std::string &name, Answers a);
int logPre(ztTraverser *trav, void *data);
int logPost(ztTraverser *trav, void *data);

} // namespace walktest

#endif

// Shared by the highlight and sprite tests: a window with the toolkit's
// current state, whole-frame read-back, and small geometry sets whose
// lists the test owns.
#ifndef ZT_TESTS_QV_HIGHLIGHT_HLTEST_H
#define ZT_TESTS_QV_HIGHLIGHT_HLTEST_H

#include "support/gltest.h"

#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztState.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace hltest {

using Frame = std::vector<zttest::Rgba>;

// A set of one primitive type over lists the struct owns.
struct Set {
    std::vector<float> coords, normals, colors;
    std::vector<unsigned short> coordIndex, normalIndex;
    std::vector<int> lengths;
    ztGeoSet *set = nullptr;

    Set(int type, int numPrims, std::initializer_list<float> coords);
    ~Set();
    Set(const Set &) = delete;
    Set &operator=(const Set &) = delete;
    // Normals (three floats each) with a binding, in order.
    void setNormals(int binding, std::initializer_list<float> n);
    // One colour for the whole set.
    void setColor(float r, float g, float b);
    void setLengths(std::initializer_list<int> l);
};

class HlTest : public zttest::GLWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Identity matrices, nothing enabled, colour (1, 1, 1, 1), line width
    // and point size 1, a black clear colour: in GL and in the toolkit's
    // global state.
    void resetGL();
    template <typename F> Frame drawn(F draw)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        return readAll();
    }
    static int differing(const Frame &a, const Frame &b);
    static int lit(const Frame &f);
    // The first differing pixel, for failure messages.
    static std::string firstDifference(const Frame &a, const Frame &b);
    // The opcodes recorded into a list.
    static std::vector<int> opcodes(const ztDispList *dl);

    ztState *state_ = nullptr;
};

} // namespace hltest

#endif

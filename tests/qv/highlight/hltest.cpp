/*
 * Gives the tests geometry sets, a GL baseline and pixel comparisons. A set hands raw pointers
 * into its own vectors to the geometry set it builds, so the vectors must outlive every draw.
 * Tests draw into frames from the baseline, then count or locate differing pixels.
 */
#include "hltest.h"

#include <qvInit.h>
#include <ztMemory.h>
#include <ztModes.h>

#include <cstdio>
#include <cstdlib>

namespace hltest {

Set::Set(int type, int numPrims, std::initializer_list<float> c) : coords(c)
{
    set = ztNewGSet(nullptr);
    ztMemory::ref(set);
    set->setPrimType(type);
    set->setNumPrims(numPrims);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), nullptr);
}

Set::~Set() { ztMemory::unrefDelete(set); }

void Set::setNormals(int binding, std::initializer_list<float> n)
{
    // Fill normalIndex before calling: an empty one passes null, so the normals are read in order.
    normals = n;
    set->setAttr(ZTGS_NORMAL3, binding, normals.data(),
                 normalIndex.empty() ? nullptr : normalIndex.data());
}

void Set::setColor(float r, float g, float b)
{
    colors = {r, g, b, 1.0f};
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, colors.data(), nullptr);
}

void Set::setLengths(std::initializer_list<int> l)
{
    lengths = l;
    set->setPrimLengths(lengths.data());
}

void HlTest::SetUp()
{
    if (!qvIsInited())
        qvInit();
    GLWindowTest::SetUp();
    // Returning here leaves state_ null, which TearDown checks for.
    if (HasFatalFailure())
        return;
    state_ = ztNewState(nullptr);
    resetGL();
}

void HlTest::TearDown()
{
    ztDispList::close();
    if (state_)
        ztMemory::checkDelete(state_);
    GLWindowTest::TearDown();
}

void HlTest::resetGL()
{
    ztFlushState();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Modelview comes last so that it stays current for the tests' own matrix calls.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glLineWidth(1.0f);
    glPointSize(1.0f);
}

int HlTest::differing(const Frame &a, const Frame &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b;
    return n;
}

int HlTest::lit(const Frame &f)
{
    int n = 0;
    for (const zttest::Rgba &p : f)
        n += p.r || p.g || p.b;
    return n;
}

std::string HlTest::firstDifference(const Frame &a, const Frame &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) {
            char s[128];
            snprintf(s, sizeof s, "first at (%d, %d): %d %d %d, want %d %d %d",
                     (int)(i % kWidth), (int)(i / kWidth), a[i].r, a[i].g, a[i].b, b[i].r,
                     b[i].g, b[i].b);
            return s;
        }
    }
    return "none";
}

// Walks the cells token by token: writeCount serves as the number of tokens, and each token's
// first cell holds its opcode. The step is the token's own length, so a three-cell token moves t
// by 3. The walk never leaves the head chunk.
std::vector<int> HlTest::opcodes(const ztDispList *dl)
{
    std::vector<int> ops;
    const DLElt *t = dl->headChunk->cells;
    for (int i = 0; i < dl->writeCount; ++i) {
        ops.push_back(t->i);
        t += ztDispList::qv_tokenLength(t);
    }
    return ops;
}

} // namespace hltest

// Shared pieces of the fog and colour-table tests: a window whose context
// has a loaded graphics state, the graphics type's fog answers, and the
// state counters of the statistics.
#ifndef ZT_TESTS_QV_FOG_FOGTEST_H
#define ZT_TESTS_QV_FOG_FOGTEST_H

#include <qv.h>

#include "state/hooks.h"
#include "support/gltest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fogtest {

// Chooses the graphics type's fog-function feature and fog constants for
// a test's lifetime.
class GfxType {
public:
    explicit GfxType(bool fogFunction, float kExp = 5.5f, float kExp2 = 2.35f)
        : saved_(_qvStateHooks)
    {
        fogFunction_ = fogFunction;
        kExp_ = kExp;
        kExp2_ = kExp2;
        _qvStateHooks.gfxFeatures = features;
        _qvStateHooks.fogConstants = constants;
    }
    ~GfxType() { _qvStateHooks = saved_; }

private:
    static unsigned int features() { return fogFunction_ ? QV_GFX_FOGFUNC : 0u; }
    static void constants(float *e, float *e2)
    {
        *e = kExp_;
        *e2 = kExp2_;
    }
    qvStateHooks saved_;
    static inline bool fogFunction_ = false;
    static inline float kExp_ = 5.5f, kExp2_ = 2.35f;
};

// The statistics' state counters, collected for a test's lifetime.
struct Counters {
    float modeCall[44] = {}, modeChange[44] = {}, state[6] = {}, xform[8] = {};
    _ztStateCounters blocks = {modeChange, modeCall, state, xform};
    Counters() { ztCurStateStats = &blocks; }
    ~Counters() { ztCurStateStats = nullptr; }
};

// Visibility at normalised distance u by OpenGL's formulas, with the
// graphics type's constants, in double precision.
inline double visibility(int type, double u, double kExp = 5.5, double kExp2 = 2.35)
{
    switch (type) {
    case ZTFOG_EXP: return std::exp(-kExp * u);
    case ZTFOG_EXP2: return std::exp(-(kExp2 * u) * (kExp2 * u));
    case ZTFOG_LINEAR: return 1.0 - u;
    }
    return NAN;
}

// The first line an object prints with `prefix`, and the line expected
// of a class that prints its name and address alone.
inline std::string printedLine(const ztMemory &o, const char *prefix)
{
    FILE *out = tmpfile();
    if (out == nullptr)
        return "(no temporary file)";
    int r = o.print(0, 0, prefix, out);
    rewind(out);
    char line[256] = {};
    if (r != 1 || fgets(line, sizeof line, out) == nullptr)
        line[0] = 0;
    fclose(out);
    return line;
}
inline std::string nameLine(const char *prefix, const char *cls, const void *o)
{
    char line[256];
    snprintf(line, sizeof line, "%s%s: %p\n", prefix, cls, o);
    return line;
}

// A window with a current context and a loaded graphics state.
class StateGL : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!qvIsInited())
            qvInit();
        state_ = ztNewState(NULL);
        ASSERT_NE(state_, nullptr);
        ztLoadState(state_);
    }
    void TearDown() override
    {
        ztDispList::close();
        if (state_)
            qvDelete(state_);
        GLWindowTest::TearDown();
    }
    ztState *state_ = nullptr;
};

inline float glFloat(GLenum e)
{
    GLfloat v[4] = {};
    glGetFloatv(e, v);
    return v[0];
}

inline GLint glInt(GLenum e)
{
    GLint v = 0;
    glGetIntegerv(e, &v);
    return v;
}

} // namespace fogtest

#endif

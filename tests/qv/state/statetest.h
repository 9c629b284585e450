// Shared pieces of the graphics-state tests: an attribute stand-in (any
// object can be a geometry state's attribute), recorded attribute applies,
// and a window fixture whose context has a loaded ztState.
#ifndef ZT_TESTS_QV_STATE_STATETEST_H
#define ZT_TESTS_QV_STATE_STATETEST_H

#include <qv.h>

#include "state/hooks.h"
#include "support/gltest.h"
#include "support/standins.h"

#include <GL/gl.h>

#include <string>
#include <vector>

namespace zttest {

// An attribute object: compares by its key, and forgets itself in every
// context state when destroyed, as the attribute classes do.
class TestAttr : public ztObject {
public:
    explicit TestAttr(int k = 0) : key(k) {}
    ~TestAttr() override
    {
        _ztStateForgetAttr(this);
        destroyed++;
    }
    int compare(const ztMemory *other) const override
    {
        int r = parentCompare(other);
        if (r != 0)
            return r;
        int k = static_cast<const TestAttr *>(other)->key;
        return key < k ? -1 : (key > k ? 1 : 0);
    }
    int key;
    static int destroyed;
};

// Attributes the test itself holds (one reference each), so that no
// geometry state frees them; released at the end of the scope.
struct Held {
    TestAttr *make(int key)
    {
        TestAttr *a = new TestAttr(key);
        ztRef(a);
        all.push_back(a);
        return a;
    }
    ~Held()
    {
        for (TestAttr *a : all)
            qvUnrefDelete(a);
    }
    std::vector<TestAttr *> all;
};

// One internal apply of an attribute: its token bit, the object, the side.
struct AttrApply {
    int bit;
    void *attr;
    int side;
};

// Records every internal apply of every attribute token (and performs
// the protocol and the global pointer as the state code does).
class AttrRecorder {
public:
    AttrRecorder();
    ~AttrRecorder();
    std::vector<AttrApply> applies;
    int count(unsigned long long token) const;
    void clear() { applies.clear(); }

private:
    static AttrRecorder *current_;
    static void record(int bit, void *attr, int side);
    template <int B> static void apply(void *attr, int side) { record(B, attr, side); }
    qvAttrOps saved_[ZTSTATE_LAST_BIT + 1];
};

// A window with a current context and a loaded ztState; attributes are
// stand-ins.
class StateGLTest : public GLWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;
    ztState *state_ = nullptr;
    StandInAttrs standIns_;
};

// Chooses the graphics feature word and whether a window (with the given
// polygon-offset unit) counts as current, for the scope's lifetime.
class GfxScope {
public:
    explicit GfxScope(unsigned int features, bool window = false, float unit = -1.0f);
    ~GfxScope();
    void set(unsigned int features) { features_ = features; }

private:
    static unsigned int features();
    static int window(float *unit, int *colorIndex);
    static unsigned int features_;
    static bool window_;
    static float unit_;
    qvStateHooks saved_;
};

GLint glInt(GLenum e);
float glFloat(GLenum e);
bool glOn(GLenum cap);

} // namespace zttest

#endif

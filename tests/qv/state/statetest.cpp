/*
 * Lets the state tests watch and steer the library through its hook tables. AttrRecorder swaps the
 * attribute applies for ones that log each call and store the pointer, GfxScope swaps the feature
 * and window queries, and both put the saved entries back on destruction. The fixture gives each
 * test a freshly loaded state.
 */
#include "statetest.h"

namespace zttest {

int TestAttr::destroyed = 0;

AttrRecorder *AttrRecorder::current_ = nullptr;

void AttrRecorder::record(int bit, void *attr, int side)
{
    // Logged before qvBegin can refuse the token, so the list also holds applies that change
    // nothing.
    if (current_)
        current_->applies.push_back({bit, attr, side});
    // What every attribute apply does besides OpenGL: the protocol, then
    // the global pointer.
    unsigned long long t = qvBit(bit);
    if (ztCurGState == NULL || !qvBegin(t))
        return;
    // Lights are an array of pointers, copied slot by slot; a null attr clears every slot.
    if (t == ZTSTATE_LIGHTS) {
        for (int i = 0; i < ZT_MAX_LIGHTS; i++)
            ztCurGState->lights[i] = attr ? ((ztLight **)attr)[i] : NULL;
    } else {
        qvSetAttrField(ztCurGState, bit, attr);
    }
}

AttrRecorder::AttrRecorder()
{
    for (int b = 0; b <= ZTSTATE_LAST_BIT; b++)
        saved_[b] = _qvAttrOps[b];
    // Indexed by token bit, so the order matters; an attribute token above bit 32 would need
    // another entry.
    static void (*const fns[])(void *, int) = {
        apply<0>,  apply<1>,  apply<2>,  apply<3>,  apply<4>,  apply<5>,  apply<6>,
        apply<7>,  apply<8>,  apply<9>,  apply<10>, apply<11>, apply<12>, apply<13>,
        apply<14>, apply<15>, apply<16>, apply<17>, apply<18>, apply<19>, apply<20>,
        apply<21>, apply<22>, apply<23>, apply<24>, apply<25>, apply<26>, apply<27>,
        apply<28>, apply<29>, apply<30>, apply<31>, apply<32>};
    for (int b = 0; b <= ZTSTATE_LAST_BIT; b++)
        if (qvTokens[b].kind == QV_TOK_ATTR)
            _qvAttrOps[b].qvApply = fns[b];
    current_ = this;
}

AttrRecorder::~AttrRecorder()
{
    for (int b = 0; b <= ZTSTATE_LAST_BIT; b++)
        _qvAttrOps[b] = saved_[b];
    current_ = nullptr;
}

int AttrRecorder::count(unsigned long long token) const
{
    // With applies for bits 3, 5 and 3, count(qvBit(3)) gives 2.
    int n = 0;
    for (const AttrApply &a : applies)
        n += qvBit(a.bit) == token;
    return n;
}

void StateGLTest::SetUp()
{
    GLWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here.
    if (HasFatalFailure())
        return;
    if (!qvIsInited())
        qvInit();
    state_ = ztNewState(NULL);
    ASSERT_NE(state_, nullptr);
    ztLoadState(state_);
}

void StateGLTest::TearDown()
{
    if (state_)
        qvDelete(state_);
    GLWindowTest::TearDown();
}

unsigned int GfxScope::features_ = 0;
bool GfxScope::window_ = false;
float GfxScope::unit_ = -1.0f;

GfxScope::GfxScope(unsigned int features, bool window, float unit) : saved_(_qvStateHooks)
{
    // The hooks are plain function pointers without an object, hence the static values.
    features_ = features;
    window_ = window;
    unit_ = unit;
    _qvStateHooks.gfxFeatures = GfxScope::features;
    _qvStateHooks.curWindow = GfxScope::window;
}

GfxScope::~GfxScope() { _qvStateHooks = saved_; }

unsigned int GfxScope::features() { return features_; }

int GfxScope::window(float *unit, int *colorIndex)
{
    if (!window_)
        return 0;
    *unit = unit_;
    *colorIndex = 0;
    return 1;
}

GLint glInt(GLenum e)
{
    // Stays 0 if OpenGL rejects the query.
    GLint v = 0;
    glGetIntegerv(e, &v);
    return v;
}

float glFloat(GLenum e)
{
    GLfloat v = 0;
    glGetFloatv(e, &v);
    return v;
}

bool glOn(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

} // namespace zttest

// Feature, system and performance queries over the graphics-type record.
#include <ztCalligraphic.h>
#include <ztQuery.h>
#include <ztWindow.h>
#include <ztNotify.h>

#include "display/display.h"

#include <math.h>
#include <string.h>

namespace {

const char relString[256] = "ZENTRO_2.3.1";

// The parameter is a bool so that a bit tested anywhere in a 64-bit word counts as set; an int
// parameter would drop the upper half.
int fast(bool on) { return on ? ZTQFTR_FAST : ZTQFTR_FALSE; }

// T(b): absent, present, or present and fast when texturing is fast.
int texFeature(int64_t bit)
{
    // The record is read as it stands, so detection must already have run; featureAnswer sees to
    // that before its switch. With the tested bit set the answer is 3 or 1 depending on
    // ZTTEXT_FAST, and without it 0 whatever the speed.
    int64_t tex = _ztCurGfxType.tex;
    if (!(tex & bit))
        return 0;
    return (tex & ZTTEXT_FAST) ? 3 : 1;
}

// X(b): the current window's GL extension words, else the record's.
int glExtFeature(int64_t bit)
{
    // A window value of -1 is skipped, since all its bits are set and every test would pass. A bit
    // missing from the window's words is not a final no: the record is still asked, so the window
    // can only add extensions to it.
    if (ztCurWindow && ztCurWindow->qv_getGLExt() != -1 && (ztCurWindow->qv_getGLExt() & bit))
        return 3;
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    return (_ztCurGfxType.glExt & bit) ? 3 : 0;
}

// Answers a feature query into *out; false for a token it does not know.
bool featureAnswer(int token, int *out)
{
    // Detection has to come before the copies below, which would otherwise hold the words of an
    // undetermined record.
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    const _ztGfxType &r = _ztCurGfxType;
    int64_t gfx = r.gfx;
    int glx = r.glx;
    int64_t tex = r.tex;
    int a;
    switch (token) {
    case 0x800110: a = fast(glx & 0x2); break;
    case 0x800120: a = 0; break;
    // Swap barriers are bound through swap groups: both answer from the
    // swap-group extension.
    case 0x800210:
    case 0x800220: a = fast(glx & 0x8); break;
    case 0x800230: a = fast(gfx & 0x80); break;
    case 0x800310: {
        static const int req[] = {GLX_RGBA, 1, 0};
        // This answer comes from the X server's visuals and not from the record: one usable RGBA
        // visual with stereo is enough.
        a = fast(qvFrameBufferMax(GLX_STEREO, req) > 0);
        break;
    }
    case 0x800320: a = fast(gfx & 0x4000); break;
    case 0x800330: a = fast(glx & 0x10); break;
    case 0x800340: a = fast(glx & 0x40); break;
    case 0x800350: a = fast(glx & 0x80); break;
    // Two bits give three answers: 0x100 says present and 0x200 adds fast. Both set give 3, 0x100
    // alone gives 1, and 0x200 alone gives 0.
    case 0x800360: a = !(glx & 0x100) ? 0 : ((glx & 0x200) ? 3 : 1); break;
    case 0x800370: a = fast(gfx & 0x1000000); break;
    case 0x800410:
    case 0x800420: a = fast(gfx & 0x1); break;
    case 0x800430: a = fast(gfx & 0x2); break;
    case 0x800440:
        // Bit 0x1 is required, and the fast answer also needs 0x10 set and 0x20 clear. A gfx of
        // 0x11 gives 3, 0x31 gives 1, and 0x10 gives 0.
        a = !(gfx & 0x1) ? 0 : (((gfx & 0x10) && !(gfx & 0x20)) ? 3 : 1);
        break;
    case 0x800510: a = glExtFeature(0x2); break;
    // Bit 0x40 outranks 0x10: either one makes the feature present, but only 0x40 makes it fast.
    case 0x800610: a = (gfx & 0x40) ? 3 : ((gfx & 0x10) ? 1 : 0); break;
    case 0x800710: a = fast(gfx & 0x400); break;
    // This feature is never reported absent; the bit only decides between 3 and 1. Token 0x800910
    // works the same way with its own bit.
    case 0x800810: a = (gfx & 0x800) ? 3 : 1; break;
    case 0x800910: a = (gfx & 0x2000) ? 3 : 1; break;
    case 0x800a10: a = fast(gfx & 0x4); break;
    case 0x800a20: a = fast(gfx & 0x8000000); break;
    case 0x800b10: a = 3; break;
    case 0x800b20: a = fast(gfx & 0x8); break;
    case 0x800c10: a = glExtFeature(0x8); break;
    case 0x800c20: a = glExtFeature(0x10); break;
    case 0x800c30: a = glExtFeature(0x20); break;
    case 0x800d10: a = fast(gfx & 0x1000); break;
    case 0x800d20: a = fast(gfx & 0x10000); break;
    case 0x800d30: a = fast(gfx & 0x20000); break;
    case 0x800d40: a = fast(glx & 0x20); break;
    case 0x800d50: a = fast(gfx & 0x80000); break;
    case 0x800e10: a = 0; break;
    case 0x800e20:
    case 0x800e30: a = 3; break;
    case 0x801110: a = texFeature(0x10000000); break;
    case 0x801210: a = texFeature(0x2); break;
    case 0x801310: a = texFeature(0x400); break;
    case 0x801410: a = texFeature(0x40); break;
    // Texture bits tested through fast ignore ZTTEXT_FAST, unlike those that go through
    // texFeature: here a set bit alone is enough for the fast answer.
    case 0x801420: a = fast(tex & 0x4000000); break;
    case 0x801510:
    case 0x801610: a = texFeature(0x4); break;
    case 0x801710: a = texFeature(0x10000); break;
    case 0x801810: a = texFeature(0x100); break;
    case 0x801910: a = texFeature(0x80000); break;
    case 0x801920: a = texFeature(0x100000); break;
    case 0x801930: a = fast(tex & 0x800000); break;
    case 0x801940: a = texFeature(0x80); break;
    case 0x801950: a = fast(tex & 0x2000000); break;
    case 0x801960: a = fast(tex & 0x20000000); break;
    case 0x801961: a = fast(tex & 0x40000000); break;
    case 0x802110:
    case 0x802120: a = 0; break;
    case 0x802210:
    // This pair depends on the machine type instead of a capability bit, so setting token 0x400110
    // through ztFeature can change it.
    case 0x802220: a = (r.machType == 16 || r.machType == 18) ? 3 : 0; break;
    case 0x803010: a = fast(gfx & 0x40000); break;
    case 0x804010: a = fast(gfx & 0x100000); break;
    case 0x805000: a = fast(gfx & 0x40000000); break;
    case 0x805010: a = fast(gfx & 0x4000000); break;
    case 0x805020:
    case 0x805030: a = fast(gfx & 0x10000000); break;
    // The cast sign-extends the mask to 0xffffffff80000000, so bit 31 or any bit above it gives
    // the fast answer. ztFeature passes the same negative int for token 0x404070.
    case 0x805040: a = fast(gfx & (int64_t)(int32_t)0x80000000); break;
    // The caller's variable is left unset here, so it may be read only after a true result.
    default: return false;
    }
    *out = a;
    return true;
}

void badFeatureQuery(int token)
{
    // The tests run in order and the first class bit found picks the message. A token of the right
    // class that the switch does not list, and that carries none of the other class bits, ends in
    // the unknown query message.
    if (token & ZTQ_SYS_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQueryFeature() - bad query token 0x%x. Cannot accept ZTQSYS_ queries; use a "
                 "ZTQFTR_ token.",
                 token);
    else if (token & ZTQ_FTR_SET_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQueryFeature() - bad query token 0x%x. Cannot accept ZTFTR_ queries; use a "
                 "ZTQFTR_ token.",
                 token);
    else if (token & ZTQ_WIN_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQueryFeature() - bad query token 0x%x. Cannot accept ZTQWIN_ queries; use a "
                 "ZTQFTR_ token.",
                 token);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztQueryFeature() - unknown query 0x%x. Use a ZTQFTR_ token.",
                 token);
}

// One feature query; the answer is written only for a token it knows.
void queryFeature(int token, int *answer)
{
    int a;
    // The class bit is tested first, so a token of another class is refused without triggering
    // detection. A null answer does not skip the lookup: a bad token still warns.
    if ((token & ZTQ_FTR_CLASS) && featureAnswer(token, &a)) {
        if (answer)
            *answer = a;
        return;
    }
    badFeatureQuery(token);
}

// The flag is separate from the value because 0 is a proper answer, for instance the screen count
// when there is no display connection.
struct SysValue {
    bool known;
    int value;
};

SysValue sysAnswer(int token)
{
    // A reference and not a copy: rec may fill the record later, inside a case, and the value read
    // after it must be the detected one.
    const _ztGfxType &r = _ztCurGfxType;
    // Detection is run only by the cases that read the record, so constants and display queries do
    // not pay for it. A new case that reads r must call rec first.
    auto rec = [](void) {
        if (_ztGfxTypeUndetermined())
            _ztGetGfxType();
    };
    // These lists are pairs of a GLX attribute and the wanted 0 or 1, closed by a 0 in the
    // attribute position, as qvFrameBufferMax walks them. An odd number of entries before the
    // closing 0 would throw the walk out of step.
    static const int reqSingle[] = {GLX_LEVEL, 0, GLX_DOUBLEBUFFER, 0, 0};
    static const int reqDouble[] = {GLX_LEVEL, 0, GLX_DOUBLEBUFFER, 1, 0};
    static const int reqIndexSingle[] = {GLX_RGBA, 0, GLX_DOUBLEBUFFER, 0, 0};
    static const int reqIndexDouble[] = {GLX_RGBA, 0, GLX_DOUBLEBUFFER, 1, 0};
    static const int reqLevelIndex[] = {GLX_RGBA, 0, GLX_LEVEL, 1, 0};
    static const int reqLevelIndexDouble[] = {GLX_RGBA, 0, GLX_DOUBLEBUFFER, 1, GLX_LEVEL, 1, 0};
    Display *dsp;
    switch (token) {
    case 0x200101: return {true, 2};
    case 0x200102: return {true, 3};
    case 0x200103: return {true, 1};
    case 0x200110: rec(); return {true, r.gfx != 0 ? 1 : 2};
    case 0x200120: rec(); return {true, (int)truncf(r.libRelease)};
    case 0x200121: {
        // The first decimal digit, read without the float's representation
        // error (22.3 is held as 22.2999992).
        rec();
        // A release of 22.3 gives 223 tenths, and 223 - 10 * 22 = 3. Later digits are cut off and
        // not rounded: 21.96 gives 219 tenths and the answer 9.
        int tenths = (int)truncf(r.libRelease * 10.0f + 0.005f);
        return {true, tenths - 10 * (int)truncf(r.libRelease + 0.0005f)};
    }
    case 0x200310:
        dsp = ztGetCurWSConnection();
        // Without a connection the screen queries answer 0 and still count as known, so no warning
        // is given.
        return {true, dsp ? ScreenCount(dsp) : 0};
    case 0x200410:
        dsp = ztGetCurWSConnection();
        return {true, dsp ? DisplayWidth(dsp, DefaultScreen(dsp)) : 0};
    case 0x200510:
        dsp = ztGetCurWSConnection();
        return {true, dsp ? DisplayHeight(dsp, DefaultScreen(dsp)) : 0};
    case 0x200610: return {true, qvFrameBufferMax(GLX_RED_SIZE, reqSingle)};
    case 0x200620: return {true, qvFrameBufferMax(GLX_ALPHA_SIZE, reqSingle)};
    case 0x200630: return {true, qvFrameBufferMax(GLX_RED_SIZE, reqDouble)};
    case 0x200640: return {true, qvFrameBufferMax(GLX_ALPHA_SIZE, reqDouble)};
    case 0x200650: return {true, qvFrameBufferMax(GLX_BUFFER_SIZE, reqIndexSingle)};
    case 0x200660: return {true, qvFrameBufferMax(GLX_BUFFER_SIZE, reqIndexDouble)};
    case 0x200670: return {true, qvFrameBufferMax(GLX_BUFFER_SIZE, reqLevelIndex)};
    case 0x200680: return {true, qvFrameBufferMax(GLX_BUFFER_SIZE, reqLevelIndexDouble)};
    // With no requirement list, each GL-capable visual that qvFrameBufferMax looks at competes for
    // the maximum, single or double buffered, in any level.
    case 0x200690: return {true, qvFrameBufferMax(GLX_DEPTH_SIZE, NULL)};
    case 0x2006a0: return {true, 0};
    case 0x2006b0: return {true, 1};
    case 0x2006c0: return {true, qvFrameBufferMax(GLX_STENCIL_SIZE, NULL)};
    case 0x2006d0: rec(); return {true, r.sysVal13};
    case 0x2006e0: {
        // The largest depth and stencil of the multisampled configurations.
        static const int reqMS[] = {GLX_SAMPLE_BUFFERS, 1, 0};
        return {true, qvFrameBufferMax(GLX_DEPTH_SIZE, reqMS)};
    }
    case 0x2006f0: {
        static const int reqMS[] = {GLX_SAMPLE_BUFFERS, 1, 0};
        return {true, qvFrameBufferMax(GLX_STENCIL_SIZE, reqMS)};
    }
    case 0x200810: return {true, 8};
    case 0x200920: rec(); return {true, r.sysVal14};
    case 0x200930: rec(); return {true, r.sysVal15};
    // The three clipmap limits depend on one texture bit and drop to 0 together when it is clear.
    case 0x200940: rec(); return {true, (r.tex & ZTTEXT_CLIPMAP) ? 0x8000 : 0};
    case 0x200950: rec(); return {true, (r.tex & ZTTEXT_CLIPMAP) ? 8 : 0};
    case 0x200960: rec(); return {true, (r.tex & ZTTEXT_CLIPMAP) ? 16 : 0};
    case 0x200970: rec(); return {true, r.loadAlign[0]};
    case 0x200971: rec(); return {true, r.loadAlign[1]};
    case 0x200972: rec(); return {true, r.loadAlign[2]};
    case 0x201000: rec(); return {true, r.sysVal36};
    case 0x201001: rec(); return {true, r.sysVal37};
    case 0x201002: rec(); return {true, r.sysVal34};
    case 0x201003: rec(); return {true, r.sysVal35};
    default:
        // The ten consecutive tokens from ZTQSYS_CALLIG_BOARD stand for boards 0 to 9, and the
        // distance from the first is the board number. The range must stay in step with the size
        // of the board table.
        if (token >= ZTQSYS_CALLIG_BOARD && token <= ZTQSYS_CALLIG_BOARD + 9)
            return {true, ztCalligraphic::queryBoard(token - ZTQSYS_CALLIG_BOARD)};
        return {false, 0};
    }
}

void badSysQuery(int token)
{
    // As in badFeatureQuery, the first matching class bit decides the message, so a token with
    // several class bits gets a single warning.
    if (token & ZTQ_FTR_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQuerySys() - bad query token 0x%x. Cannot accept ZTQFTR_ queries; use a "
                 "ZTQSYS_ token.",
                 token);
    else if (token & ZTQ_FTR_SET_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQuerySys() - bad query token 0x%x. Cannot accept ZTFTR_ queries; use a "
                 "ZTQSYS_ token.",
                 token);
    else if (token & ZTQ_WIN_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztQuerySys() - bad query token 0x%x. Cannot accept ZTQWIN_ queries; use a "
                 "ZTQSYS_ token.",
                 token);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztQuerySys() - unknown query 0x%x. Use a ZTQSYS_ token.",
                 token);
}

// One system query into out; the bytes written.
int querySys(int token, int *out)
{
    SysValue v = {false, 0};
    // The whole class digit must match, not just one bit: 0x200101 is reduced to 0x200000, while
    // 0xa00101 is reduced to 0xa00000 and cannot pass as the same class.
    if ((token & 0xf00000) == ZTQ_SYS_CLASS)
        v = sysAnswer(token);
    if (!v.known) {
        badSysQuery(token);
        return 0;
    }
    // The size is returned even when out is null, so a caller can count bytes without storing.
    // Only an unknown token returns 0, and it leaves out untouched.
    if (out)
        *out = v.value;
    return 4;
}

} // namespace

int qvFrameBufferMax(int attribute, const int *requirements)
{
    // The maximum is taken over the TrueColor visuals of the default screen that support GL and
    // meet the requirements. No connection, no visuals or no match all give 0, so callers cannot
    // tell these apart from a true size of 0.
    Display *dsp = ztGetCurWSConnection();
    if (dsp == NULL)
        return 0;
    XVisualInfo tmpl;
    memset(&tmpl, 0, sizeof tmpl);
    tmpl.screen = DefaultScreen(dsp);
    tmpl.c_class = TrueColor;
    int n = 0;
    XVisualInfo *list = XGetVisualInfo(dsp, VisualScreenMask | VisualClassMask, &tmpl, &n);
    int best = 0;
    for (int i = 0; list && i < n; i++) {
        int useGL = 0;
        // glXGetConfig returns 0 on success, so a visual is dropped both when the question fails
        // and when GL cannot draw to it.
        if (glXGetConfig(dsp, &list[i], GLX_USE_GL, &useGL) != 0 || !useGL)
            continue;
        bool ok = true;
        for (const int *r = requirements; r && r[0] != 0; r += 2) {
            // Starting from 0 makes an attribute that the call does not fill in count as absent.
            int v = 0;
            glXGetConfig(dsp, &list[i], r[0], &v);
            // Only zero against nonzero is compared, so the wanted value must be 0 or 1. A wanted
            // GLX_LEVEL of 1 accepts level 2 and also level -1; a wanted 2 would match nothing.
            if ((v ? 1 : 0) != r[1]) {
                ok = false;
                break;
            }
        }
        if (!ok)
            continue;
        int v = 0;
        glXGetConfig(dsp, &list[i], attribute, &v);
        if (v > best)
            best = v;
    }
    // The list belongs to Xlib and is released once, after the last visual has been read.
    if (list)
        XFree(list);
    return best;
}

extern "C" int ztQueryFeature(int token, int *answer)
{
    // A query window is begun only when no window is current; otherwise hidden stays NULL, and
    // that is what qvQueryWindowEnd receives.
    ztWindow *hidden = ztCurWindow ? NULL : qvQueryWindowBegin("ztQueryFeature", false);
    queryFeature(token, answer);
    qvQueryWindowEnd(hidden);
    // The result is 4 even for a refused token, so it does not show whether the answer was
    // written.
    return 4;
}

extern "C" int ztMQueryFeature(const int *tokens, int *answers)
{
    if (tokens == NULL)
        return 0;
    // One query window serves the whole list, instead of one being begun and ended for each token.
    ztWindow *hidden = ztCurWindow ? NULL : qvQueryWindowBegin("ztQueryFeature", false);
    int total = 0;
    for (const int *t = tokens; *t; t++) {
        // Each token owns the slot at its own position, known or not: after a refused second
        // token, the third answer still goes to answers[2], and slot 1 keeps what the caller had
        // there. The list ends at a 0 token.
        queryFeature(*t, answers ? answers + total / 4 : NULL);
        total += 4;
    }
    qvQueryWindowEnd(hidden);
    return total;
}

extern "C" int ztFeature(int token, int value)
{
    // The bit setters get exactly 0 or 1 whatever nonzero value is passed; only the machine type
    // below uses the value itself.
    int on = value ? 1 : 0;
    switch (token) {
    case 0x400110:
        // The current record is changed at once, so queries see the new type without another
        // detection.
        _ztCurGfxType.machType = value;
        _ztGfxTypeSet.machType = value;
        // Marked as set whatever the value: machine type 0 set before
        // detection survives it too.
        _ztGfxTypeMod.machType = -1;
        return 0;
    // Each setter must name the same word and bit that featureAnswer tests: this one sets glx bit
    // 0x2, which token 0x800110 reads. Changing a bit on one side only would separate the setting
    // from its query.
    case 0x400120: _ztSetGlxTypeBit(0x2, on); return 0;
    case 0x400130: _ztSetGlxTypeBit(0x4, on); return 0;
    case 0x400140: _ztSetGfxTypeBit(0x1, on); return 0;
    case 0x400150: _ztSetGfxTypeBit(0x2, on); return 0;
    case 0x400160: _ztSetGfxTypeBit(0x8, on); return 0;
    // Bit 0x10 feeds two queries: it can make 0x800440 fast, and it is the lesser of the two bits
    // behind 0x800610.
    case 0x400170: _ztSetGfxTypeBit(0x10, on); return 0;
    case 0x400180: _ztSetGfxTypeBit(0x400, on); return 0;
    case 0x400190: _ztSetGfxTypeBit(0x4, on); return 0;
    case 0x400191: _ztSetGfxTypeBit(0x100, on); return 0;
    // This one bit decides both 0x800210 and 0x800220, so the two cannot be set apart.
    case 0x4001a0: _ztSetGlxTypeBit(0x8, on); return 0;
    case 0x4001b0: _ztSetGfxTypeBit(0x80, on); return 0;
    case 0x4001c0: _ztSetGfxTypeBit(0x800, on); return 0;
    case 0x4001d0: _ztSetGfxTypeBit(0x2000, on); return 0;
    case 0x4001e0: _ztSetGlxTypeBit(0x40, on); return 0;
    case 0x401110: _ztSetTexTypeBit(0x1, on); return 0;
    case 0x401120: _ztSetTexTypeBit(0x2, on); return 0;
    case 0x401130: _ztSetTexTypeBit(0x400, on); return 0;
    case 0x401140: _ztSetTexTypeBit(0x10000, on); return 0;
    case 0x401150: _ztSetTexTypeBit(0x4, on); return 0;
    case 0x401160: _ztSetTexTypeBit(0x8, on); return 0;
    case 0x401170: _ztSetTexTypeBit(0x10, on); return 0;
    case 0x401180: _ztSetTexTypeBit(0x100, on); return 0;
    case 0x401190: _ztSetTexTypeBit(0x40, on); return 0;
    case 0x4011a0: _ztSetTexTypeBit(0x80000, on); return 0;
    case 0x4011b0: _ztSetTexTypeBit(0x100000, on); return 0;
    case 0x4011c0: _ztSetTexTypeBit(0x800000, on); return 0;
    case 0x4011d0: _ztSetTexTypeBit(0x80, on); return 0;
    case 0x4011e0: _ztSetTexTypeBit(0x2000000, on); return 0;
    case 0x4011f0: _ztSetTexTypeBit(0x20000000, on); return 0;
    case 0x4011f1: _ztSetTexTypeBit(0x40000000, on); return 0;
    case 0x4011f2: _ztSetTexTypeBit(0x4000000, on); return 0;
    case 0x402100: _ztSetGfxTypeBit(0x1000, on); return 0;
    case 0x402110: _ztSetGfxTypeBit(0x10000, on); return 0;
    case 0x402120: _ztSetGfxTypeBit(0x20000, on); return 0;
    case 0x402140: _ztSetGfxTypeBit(0x4000, on); return 0;
    case 0x402150: _ztSetGfxTypeBit(0x80000, on); return 0;
    case 0x402210: _ztSetGlxTypeBit(0x10, on); return 0;
    case 0x402220: _ztSetGlxTypeBit(0x20, on); return 0;
    case 0x403010: _ztSetGfxTypeBit(0x40000, on); return 0;
    case 0x404010: _ztSetGfxTypeBit(0x100000, on); return 0;
    case 0x404020: _ztSetGlxTypeBit(0x80, on); return 0;
    // Only the presence bit of 0x800360 is set here; whether that query answers 1 or 3 still
    // depends on glx bit 0x200.
    case 0x404030: _ztSetGlxTypeBit(0x100, on); return 0;
    case 0x404040: _ztSetGfxTypeBit(0x1000000, on); return 0;
    case 0x404050: _ztSetGfxTypeBit(0x40000000, on); return 0;
    case 0x404060: _ztSetGfxTypeBit(0x4000000, on); return 0;
    case 0x404070: _ztSetGfxTypeBit((int)0x80000000, on); return 0;
    case 0x410110: _ztSetGfxTypeBit(0x400000, on); return 0;
    case 0x410120: _ztSetGfxTypeBit(0x8000, on); return 0;
    default: break;
    }
    // Each recognised token has returned by now, so what follows only chooses the warning before
    // the -1.
    if (token & ZTQ_FTR_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztSetFeature() - bad query token 0x%x. Cannot accept ZTQFTR_ queries; use a "
                 "ZTFTR_ token.",
                 token);
    else if (token & ZTQ_SYS_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztSetFeature() - bad query token 0x%x. Cannot accept ZTQSYS_ queries; use a "
                 "ZTFTR_ token.",
                 token);
    else if (token & ZTQ_WIN_CLASS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztSetFeature() - bad query token 0x%x. Cannot accept ZTQWIN_ queries; use a "
                 "ZTFTR_ token.",
                 token);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSetFeature() - unknown query 0x%x. Use a ZTFTR_ token.",
                 token);
    return -1;
}

extern "C" int ztQuerySys(int token, void *answer)
{
    // Unlike ztQueryFeature, this asks for a query window even when a window is already current.
    ztWindow *hidden = qvQueryWindowBegin("ztQuerySys", true);
    // The answer is written as an int, so the caller's buffer must hold at least four aligned
    // bytes.
    int n = querySys(token, (int *)answer);
    qvQueryWindowEnd(hidden);
    return n;
}

extern "C" int ztMQuerySys(const int *tokens, void *answers)
{
    if (tokens == NULL)
        return 0;
    int *out = (int *)answers;
    int total = 0;
    for (const int *t = tokens; *t; t++)
        total += querySys(*t, out ? out + total / 4 : NULL);
    return total;
}

extern "C" int ztQueryPerf(int type, void *table)
{
    ztWindow *hidden = qvQueryWindowBegin("ztQueryPerf", true);
    void **out = (void **)table;
    // The argument is the address of a pointer, which receives the library's own table pointer and
    // not a copy of the table. An unrecognised type leaves it unchanged, and the result is 0
    // either way.
    if (out) {
        if (_ztGfxTypeUndetermined())
            _ztGetGfxType();
        if (type == ZTQPERF_MACHINE_TABLE)
            *out = _ztCurGfxType.costTable;
        else if (type == ZTPERF_USER_TABLE)
            *out = _ztUserCostTable;
        else if (type == ZTQPERF_ACTIVE_TABLE)
            *out = _ztTexSubloadCostTable;
    }
    qvQueryWindowEnd(hidden);
    return 0;
}

extern "C" int ztPerf(int type, void *table)
{
    // Only the pointer is kept, so the caller's table must stay alive for as long as it can be
    // used or handed out by ztQueryPerf. Other types are ignored without a warning.
    if (type == ZTPERF_USER_TABLE)
        _ztUserCostTable = table;
    return 0;
}

extern "C" const char *ztGetMachString(void)
{
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    int m = _ztCurGfxType.machType;
    // ztFeature can store any int as the machine type, so the index is checked on both sides; a
    // type of -5 gives an empty string instead of a read before the table.
    return (m >= 0 && m < ZTMACH_NUM) ? _ztMachString[m] : "";
}

// The pointer refers to a static array: it stays valid for the life of the process and must not be
// freed.
extern "C" const char *ztGetRelString(void) { return relString; }

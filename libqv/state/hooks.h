// What the graphics state needs of code that is not its own, gathered in
// one place so that the classes which provide it can come later without
// the state code naming them:
//  - the attribute classes (materials, lights, fog, textures, colour
//    tables...): each registers, for its token, its internal apply (acts
//    on OpenGL now) and its public apply (records into an open display
//    list), plus the few queries the mode functions make of them;
//  - the graphics-type record, the current window and the draw tables;
//  - the one test for an open display list, with the recorders the
//    display-list layer fills in;
//  - the statistics counting.
// Tests replace entries to observe calls or to choose feature bits.
#ifndef QV_STATE_HOOKS_H
#define QV_STATE_HOOKS_H

#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztState.h>

#include <stdint.h>

// ---- attributes ----

// Per token bit: how an attribute object of that token is applied. side
// is 1 (front) or 2 (back) for materials, 0 otherwise; for LIGHTS attr is
// the array of 8 lights; for TEXMAT a ztMatrix*. A NULL qvApply makes the
// state code keep the global pointer itself (protocol and bookkeeping
// only, no OpenGL). A NULL apply makes the public apply record the
// attribute's token through the list's shadow (qvRecordAttr) while a list
// is open and call qvApply otherwise; the display-list handlers of the
// attribute tokens call qvApply.
struct qvAttrOps {
    void (*qvApply)(void *attr, int side); // internal: now, under the protocol
    void (*apply)(void *attr, int side);   // public: records when a list is open
};
extern "C" ZTDLLEXPORT qvAttrOps _qvAttrOps[ZTSTATE_LAST_BIT + 1];

struct qvStateHooks {
    // The graphics feature word (word 0 of the current graphics-type
    // record), determined first when it is not yet known.
    unsigned int (*gfxFeatures)(void);
    // 1 when a window is current, with its polygon-offset unit and
    // whether it is a colour-index window; 0 when none is.
    int (*curWindow)(float *offsetUnit, int *colorIndex);
    // Reselect the active draw table; switch the wireframe draw tables.
    void (*selectDrawFuncs)(void);
    void (*setWFDrawMode)(int on);
    // A material's colour mode on one side (1 front, 2 back; a GL colour
    // enum, 0 for none) and the colour that side's tracking replaces (4
    // floats). A material may be the front and the back material at once,
    // with a different mode per side, so the side is always given.
    int (*materialColorMode)(void *material, int side);
    // Tells a material which side a geometry state holds it for (1, 2).
    void (*materialSetSide)(void *material, int side);
    const float *(*materialColor)(void *material, int side);
    // A texture's GL target (0 when it has none) and its name (for print).
    unsigned int (*textureTarget)(void *texture);
    const char *(*textureName)(void *texture);
    // The coordinates a texture generator generates: bits 1 S, 2 T, 4 R, 8 Q.
    unsigned int (*texGenCoords)(void *texGen);
    // Default texture-LOD settings; identity texture matrix.
    void (*applyDftTLODSettings)(void);
    void (*applyIdentTMat)(void);
    // Recomputes the per-vertex lighting bit of a geometry state.
    void (*computeLocalLighting)(ztGeoState *gstate);
    // A colour table's colour array.
    ztVec4 *(*colortableColors)(void *colortable);
    // The exponential and exponential-squared fog constants of the
    // graphics type (determined first when it is not yet known).
    void (*fogConstants)(float *kExp, float *kExp2);
    // A state was selected or loaded: GL objects of destroyed objects
    // waiting in its name space are deleted now (qvGLNames::reclaimAllDead,
    // state/glnames.h).
    void (*reclaimGLNames)(void);
};
extern "C" ZTDLLEXPORT qvStateHooks _qvStateHooks;

// ---- the token vocabulary ----

enum qvTokenKind { QV_TOK_NONE, QV_TOK_ENABLE, QV_TOK_MODE, QV_TOK_ATTR, QV_TOK_VALUE,
                   QV_TOK_MULTI };

struct qvTokenInfo {
    unsigned char kind; // qvTokenKind
    unsigned char en;   // enables: the ZTEN_* token
    const char *name;   // without the ZTSTATE_ prefix
};
// Indexed by token bit, 0..32.
extern const qvTokenInfo qvTokens[ZTSTATE_LAST_BIT + 1];

inline unsigned long long qvBit(int b) { return 1ULL << b; }
inline int qvTokenBit(unsigned long long token)
{
    return (token != 0 && (token & (token - 1)) == 0) ? __builtin_ctzll(token) : -1;
}
// The kind of a single-bit token, QV_TOK_NONE for anything else.
inline int qvTokenKind(unsigned long long token)
{
    int b = qvTokenBit(token);
    return (b >= 0 && b <= ZTSTATE_LAST_BIT) ? (int)qvTokens[b].kind : (int)QV_TOK_NONE;
}
// The name of a single-bit token (without the ZTSTATE_ prefix), "" for
// anything else.
inline const char *qvTokenName(unsigned long long token)
{
    int b = qvTokenBit(token);
    return (b >= 0 && b <= ZTSTATE_LAST_BIT) ? qvTokens[b].name : "";
}
// Calls f(bit) for every token bit of mask, in order, but the alpha
// reference alone (which has no value of its own).
template <class F> inline void qvForTokens(unsigned long long mask, F f)
{
    for (unsigned long long m = mask & ((2ULL << ZTSTATE_LAST_BIT) - 1); m; m &= m - 1) {
        int bit = __builtin_ctzll(m);
        if (qvBit(bit) != ZTSTATE_ALPHAREF)
            f(bit);
    }
}
// The enable token of ZTEN_* token en, 0 for none.
unsigned long long qvEnableToken(unsigned long long en);

// Field access by token bit.
unsigned char qvGetEnable(const ztGeoState *g, int bit);
void qvSetEnable(ztGeoState *g, int bit, unsigned char v);
unsigned short qvGetModeField(const ztGeoState *g, int bit);
void qvSetModeField(ztGeoState *g, int bit, unsigned short v);
void *qvGetAttrField(const ztGeoState *g, int bit); // not LIGHTS
void qvSetAttrField(ztGeoState *g, int bit, void *v);

// ---- the protocol of an internal setter (steps 2 and 3) ----

// Step 3 for token t: inside an apply the global value is saved first
// and t joins ztCurModVec; outside, t joins the global mask and leaves
// the saved level.
void qvMark(unsigned long long t);
// The outside branch alone (also the replay of a recorded ORFLAG).
void qvMarkOutside(unsigned long long t);
// While set, the internal setters send their value to OpenGL even when
// the global state already holds it, and leave the masks alone (forcing
// a context's state into GL).
extern bool qvForcing;
// Steps 2 and 3: false (nothing to do) when t is overridden.
inline bool qvBegin(unsigned long long t)
{
    if (qvForcing)
        return true;
    if (ztCurGState->overrideMask & t)
        return false;
    qvMark(t);
    return true;
}

// Applies attribute `attr` of token bit `bit` now: the class's internal
// apply, or, when none is registered, the protocol and the global
// pointer alone.
void qvApplyAttr(int bit, void *attr, int side);
// The same through the public apply.
void qvPublicApplyAttr(int bit, void *attr, int side);
// Applies the saved or stored value of one token through the internal
// setters (enables, modes, values, attributes; no filtering).
void qvApplyEnable(int bit, unsigned char on);

// Whether light points are fogged: the global geometry state has a fog,
// enabled there or in the value a geometry state being applied saved.
bool qvLightPointFogOn();

// ---- graphics type and window ----

#define QV_GFX_MULTISAMPLE   0x1u
#define QV_GFX_FOGFUNC       0x4u
#define QV_GFX_ALPHAFUNC     0x8u
#define QV_GFX_DISPLACE      0x10u
#define QV_GFX_DISPLACE_FAST 0x20u
#define QV_GFX_MS_CLEAR      0x4000u
#define QV_GFX_DEPTH_NOSCISSOR 0x8000u
#define QV_GFX_HW_SPRITE     0x10000u
#define QV_GFX_REFPLANE      0x80000u
inline unsigned int qvGfxFeatures() { return _qvStateHooks.gfxFeatures(); }

// ---- display lists ----

// The one test for an open display list: every public state call records
// into it instead of acting when it is open.
inline bool qvListOpen() { return ztCurDList != NULL; }

// Whether g drawn into dl records the draw token alone: g is the state dl
// recorded last, none of g's tokens was recorded outside it since, and no
// matrix change made a matrix-dependent state due again.
inline bool qvGStateRecorded(const ztGeoState *g, const ztDispList *dl)
{
    return dl->lastGState == g &&
           ((dl->shadowGState.modifiedMask ^ dl->lastOutsideMask) & g->modifiedMask) == 0 &&
           (!dl->matrixChanged || !(g->modifiedMask & ZTSTATE_MATRIX_DEPENDENT));
}

// The opcodes recorded are the DL_* tokens of ztDispList.h.

// Recorders into the open display list (ztCurDList), one per shape of
// command; the display-list layer gives them their bodies. Each is called
// only while qvListOpen().
void qvRecord(int op);                                  // no argument cells
void qvRecordInt(int op, int v);                        // one int cell
void qvRecordFloats(int op, int n, const float *v);     // n floats, two per cell
void qvRecordIntFloat(int op, int i, float f);          // an int cell, a float cell
void qvRecordPtr(int op, const void *p);                // one pointer cell
void qvRecordOverride(unsigned long long mask, int on); // a mask cell, an int cell
void qvRecordClear(int flags, const float colour[4]);
// A shadowed token: recorded unless the list's shadow already holds the
// value (then an ORFLAG, or nothing inside a geometry-state record).
void qvRecordShadowed(int op, unsigned long long token, int v);
void qvRecordAlphaFunc(float ref, int func);
// Recorded applies of a geometry state and of a state-stack operation
// (which also resets the list's state shadow).
void qvRecordGState(ztGeoState *g);
void qvRecordStateOp(int op);
// Matrix commands (they also mark the list's matrix as changed).
void qvRecordMatrixOp(int op, int n, const float *v);
// An attribute's apply token (the front or back material by its bit; the
// eight lights copied into the list), unless the shadow already holds it.
// A class whose public apply records itself calls this.
void qvRecordAttr(int bit, void *attr);
void qvRecordRotate(int axis, float degrees);

// ---- statistics ----

// Words of the mode blocks.
enum qvModeWord {
    QV_STAT_LIGHTING = 1, QV_STAT_TEXTURE = 2, QV_STAT_FOG = 3, QV_STAT_COLORTABLE = 4,
    QV_STAT_WIREFRAME = 5, QV_STAT_HIGHLIGHTING = 6, QV_STAT_SHADEMODEL = 7,
    QV_STAT_CULLFACE = 8, QV_STAT_ALPHAFUNC = 9, QV_STAT_ANTIALIAS = 10,
    QV_STAT_TRANSPARENCY = 11, QV_STAT_DECAL = 12, QV_STAT_STENCIL_DECAL = 13,
    QV_STAT_DISPLACE_DECAL = 14, QV_STAT_DECAL_PLANE = 15, QV_STAT_LPOINTSTATE = 36,
    QV_STAT_TEXGEN = 38, QV_STAT_TEXLOD = 40, QV_STAT_TEXMAT = 42
};
// Words of the state block and of the transform block.
enum qvStateWord { QV_STAT_GSTATES = 0, QV_STAT_PUSH = 1, QV_STAT_POP = 2, QV_STAT_FLUSH = 3,
                   QV_STAT_BASIC = 4, QV_STAT_TABLE_INDEX = 5 };
enum qvXformWord { QV_STAT_TRANSLATE = 1, QV_STAT_SCALE = 2, QV_STAT_ROTATE = 3,
                   QV_STAT_MPUSH = 4, QV_STAT_MPOP = 5, QV_STAT_LOAD = 6, QV_STAT_MULT = 7 };

inline void qvCountIn(float *block, int word)
{
    if (block)
        block[word] += 1.0f;
}
inline void qvCountCall(int word)
{
    if (ztCurStateStats)
        qvCountIn(ztCurStateStats->modeCall, word);
}
inline void qvCountChange(int word)
{
    if (ztCurStateStats)
        qvCountIn(ztCurStateStats->modeChange, word);
}
inline void qvCountState(int word)
{
    if (ztCurStateStats)
        qvCountIn(ztCurStateStats->state, word);
}
inline void qvCountXform(int word)
{
    if (ztCurStateStats)
        qvCountIn(ztCurStateStats->xform, word);
}

#endif

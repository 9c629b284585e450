// Materials: values with their change count, colour tracking per side,
// the lazy apply that sends only what differs from the material before it
// on that side, comparison, copy and print.
#include <ztMaterial.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztState.h>

#include "runtime/classes.h"
#include "state/hooks.h"
#include "state/lighting.h"

#include <GL/gl.h>
#include <string.h>

// Keeps a material's colours, shininess and tracking modes, and brings each face of OpenGL's
// material state up to date with few calls. Setters skip equal values, refresh the derived fields
// and raise the change count. An apply is either recorded per side or handled by qv_apply(), which
// picks the faces to send, lets _ztConfigColorMode() settle colour tracking, and then has
// qv_applyImmediate() issue the GL calls. That order matters, because a colour OpenGL tracks must
// not be sent, and one it has stopped tracking must be sent again.
ztType *ztMaterial::classType = NULL;

void ztMaterial::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_MATERIAL);
}

QV_CLASS_INIT(QV_CLASS_MATERIAL, ztMaterial::init)

namespace {

// Sides are used as bits, so a side that passes may name one face or both.
bool validSide(int side) { return side >= ZTMTL_FRONT && side <= ZTMTL_BOTH; }

// The combined mode answers yes here and for diffuse, so neither colour is sent while it is
// active.
bool tracksAmbient(int mode) { return mode == GL_AMBIENT || mode == GL_AMBIENT_AND_DIFFUSE; }
bool tracksDiffuse(int mode) { return mode == GL_DIFFUSE || mode == GL_AMBIENT_AND_DIFFUSE; }

// The colour-material mode GL applies on a side of the current context:
// none while GL_COLOR_MATERIAL is off.
int trackedMode(const ztState *st, int side)
{
    // 0 matches none of the modes tested, so every colour then counts as untracked and is sent by
    // glMaterial.
    if (st == NULL || !st->colorMtlEnabled)
        return 0;
    return side == ZTMTL_BACK ? st->colorMtlBack : st->colorMtlFront;
}

// What the state code and the display lists call of materials.
void applyNow(void *m, int side)
{
    if (m)
        static_cast<ztMaterial *>(m)->qv_apply(side);
}

void applyPublic(void *m, int side)
{
    if (m)
        static_cast<ztMaterial *>(m)->qv_applySide(side);
    else if (qvListOpen()) // replayed as nothing, like any NULL attribute
        qvRecordAttr(qvTokenBit(side == ZTMTL_BACK ? ZTSTATE_BACKMTL : ZTSTATE_FRONTMTL), NULL);
}

// The colour tracking a side asks of OpenGL: its mode, or none for a
// value OpenGL does not know (stored as given, but glColorMaterial would
// refuse it and go on tracking the mode before).
int colorModeOf(void *m, int side)
{
    // The material must exist: unlike in the apply hooks, NULL is not accepted here.
    const ztMaterial *mtl = static_cast<const ztMaterial *>(m);
    int mode = side == ZTMTL_BACK ? mtl->backColorMode : mtl->frontColorMode;
    switch (mode) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return mode;
    }
    return 0;
}

const float *trackedColorOf(void *m, int side)
{
    return static_cast<const ztMaterial *>(m)->qv_getTrackedColor(side);
}

void setSideOf(void *m, int side) { static_cast<ztMaterial *>(m)->qv_setSide(side); }

struct MaterialHooks {
    MaterialHooks()
    {
        // Both sides share the same functions; the side argument tells them apart.
        int front = qvTokenBit(ZTSTATE_FRONTMTL), back = qvTokenBit(ZTSTATE_BACKMTL);
        _qvAttrOps[front].qvApply = _qvAttrOps[back].qvApply = applyNow;
        _qvAttrOps[front].apply = _qvAttrOps[back].apply = applyPublic;
        _qvStateHooks.materialColorMode = colorModeOf;
        _qvStateHooks.materialColor = trackedColorOf;
        _qvStateHooks.materialSetSide = setSideOf;
    }
} materialHooks;

} // namespace

/* ---------------- construction ---------------- */

ztMaterial::ztMaterial()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    applySide = side = ZTMTL_FRONT;
    frontColorMode = backColorMode = GL_AMBIENT_AND_DIFFUSE;
    alpha = 1.0f;
    qvSetFloats(ambient, 0.2f, 0.2f, 0.2f, 1.0f);
    qvSetFloats(diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
    qvSetFloats(emission, 0.0f, 0.0f, 0.0f, 1.0f);
    qvSetFloats(specular, 0.0f, 0.0f, 0.0f, 1.0f);
    // Black because shininess starts at 0, in keeping with qv_refreshSentSpecular().
    qvSetFloats(sentSpecular, 0.0f, 0.0f, 0.0f, 1.0f);
    shininess = 0.0f;
    // Comes last, since it reads the modes and the emission set above.
    qv_computeDerived();
}

ztMaterial::~ztMaterial()
{
    _ztStateForgetAttr(this);
    _ztDelId(glId, classType);
}

// Points each side's tracked colour into this object's own arrays and works out the emissive flag.
// It must run after any change of mode or emission. With front GL_EMISSION and back
// GL_AMBIENT_AND_DIFFUSE, frontTracked is emission, backTracked is diffuse and emissive is true.
void ztMaterial::qv_computeDerived()
{
    float *tracked[2];
    unsigned short modes[2] = {frontColorMode, backColorMode};
    for (int i = 0; i < 2; i++) {
        switch (modes[i]) {
        case GL_AMBIENT: tracked[i] = ambient; break;
        case GL_SPECULAR: tracked[i] = specular; break;
        case GL_EMISSION: tracked[i] = emission; break;
        // Serves GL_DIFFUSE, the combined mode and values OpenGL does not know.
        default: tracked[i] = diffuse; break;
        }
    }
    frontTracked = tracked[0];
    backTracked = tracked[1];
    // Tracking emission is enough even when the stored emission is black, because the colour then
    // comes from outside the material. Alpha plays no part.
    emissive = frontColorMode == GL_EMISSION || backColorMode == GL_EMISSION ||
               emission[0] > 0.0f || emission[1] > 0.0f || emission[2] > 0.0f;
}

void ztMaterial::qv_refreshSentSpecular()
{
    // An exponent of 0 makes OpenGL's specular factor 1 at every angle, which would spread the
    // full specular colour over the lit surface. Black is sent instead, while specular keeps the
    // value the caller set: specular (1, 1, 1) goes out as (0, 0, 0) at shininess 0 and as itself
    // once shininess is 20.
    if (shininess != 0.0f)
        qvSetFloats(sentSpecular, specular[0], specular[1], specular[2], specular[3]);
    else
        qvSetFloats(sentSpecular, 0.0f, 0.0f, 0.0f, 1.0f);
}

void ztMaterial::qv_changed() { changeCount++; }

/* ---------------- setters and getters ---------------- */

void ztMaterial::setSide(int s)
{
    if (s == side)
        return;
    if (!validSide(s)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMaterial::setSide() Unknown side token %d\n", s);
        return;
    }
    side = applySide = s;
    qv_changed();
}

void ztMaterial::qv_setSide(int s)
{
    if (s == applySide)
        return;
    if (!validSide(s)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMaterial::qv_setSide() Unknown side token %d\n",
                 s);
        return;
    }
    // Only redirects apply(): side, which compare() reads, and the change count stay as they were,
    // so this alone causes no resend.
    applySide = s;
}

void ztMaterial::setColorMode(int s, int mode)
{
    if (!validSide(s)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztMaterial::setColorMode() Unknown side token %d\n", s);
        return;
    }
    // Narrowed to the stored width first, so the comparison below is between like values.
    unsigned short m = (unsigned short)mode;
    // Only the sides asked for count: for both sides, a front that matches and a back that differs
    // still goes on to the change.
    bool same = true;
    if (s & ZTMTL_FRONT)
        same = same && frontColorMode == m;
    if (s & ZTMTL_BACK)
        same = same && backColorMode == m;
    if (same)
        return;
    if (s & ZTMTL_FRONT)
        frontColorMode = m;
    if (s & ZTMTL_BACK)
        backColorMode = m;
    qv_computeDerived();
    qv_changed();
}

int ztMaterial::getColorMode(int s) const
{
    if (s == ZTMTL_FRONT)
        return frontColorMode;
    if (s == ZTMTL_BACK)
        return backColorMode;
    // Both sides together have no single mode, so that request gets -1 like an unknown side.
    return -1;
}

void ztMaterial::setAlpha(float a)
{
    if (qvSameFloat(a, alpha))
        return;
    // One alpha serves all four colours, and setColor() leaves it alone.
    alpha = ambient[3] = diffuse[3] = emission[3] = specular[3] = a;
    qv_changed();
}

void ztMaterial::setShininess(float s)
{
    if (qvSameFloat(s, shininess))
        return;
    if (s > ZTMTL_MAX_SHININESS) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
                 "ztMaterial::setShininess() - shininess of %f too high. Using max of 128.",
                 (double)s);
        s = ZTMTL_MAX_SHININESS;
    } else if (s < 0.0f) {
        // OpenGL refuses a negative exponent.
        ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
                 "ztMaterial::setShininess() - shininess of %f too low. Using min of 0.",
                 (double)s);
        s = 0.0f;
    }
    // Tested again because clamping may land on the present value: -5 on a shininess of 0 becomes
    // 0 and raises no count.
    if (qvSameFloat(s, shininess))
        return;
    shininess = s;
    // Needs the new shininess in place, since crossing zero switches the specular colour that is
    // sent.
    qv_refreshSentSpecular();
    qv_changed();
}

namespace {

// Returns a pointer into the material itself, so writing through it changes the colour; NULL means
// an unknown token.
float *colorOf(ztMaterial *m, int which)
{
    switch (which) {
    case ZTMTL_AMBIENT: return m->ambient;
    case ZTMTL_DIFFUSE: return m->diffuse;
    case ZTMTL_SPECULAR: return m->specular;
    case ZTMTL_EMISSION: return m->emission;
    }
    return NULL;
}

} // namespace

void ztMaterial::setColor(int which, float r, float g, float b)
{
    float *c = colorOf(this, which);
    if (c == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMaterial::setColor() Unknown color token %d\n",
                 which);
        return;
    }
    if (qvSameFloat(c[0], r) && qvSameFloat(c[1], g) && qvSameFloat(c[2], b))
        return;
    qvSet3(c, r, g, b);
    if (which == ZTMTL_SPECULAR)
        qv_refreshSentSpecular();
    // A new emission can turn the emissive flag on or off.
    qv_computeDerived();
    qv_changed();
}

void ztMaterial::getColor(int which, float *r, float *g, float *b) const
{
    // The cast only lets colorOf() be shared; the result is read through a const pointer.
    const float *c = colorOf(const_cast<ztMaterial *>(this), which);
    if (c == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMaterial::getColor() Unknown color token %d\n",
                 which);
        return;
    }
    qvGet3(c, r, g, b);
}

/* ---------------- apply ---------------- */

void ztMaterial::apply() { qv_applySide(applySide); }

void ztMaterial::qv_applySide(int s)
{
    // Each side has its own token, so a material for both faces becomes two records. Nothing is
    // sent or counted while the list is open.
    if (qvListOpen()) {
        // The front side's token first, then the back side's.
        if (s & ZTMTL_FRONT)
            qvRecordAttr(qvTokenBit(ZTSTATE_FRONTMTL), this);
        if (s & ZTMTL_BACK)
            qvRecordAttr(qvTokenBit(ZTSTATE_BACKMTL), this);
        return;
    }
    qv_apply(s);
}

// Works in three steps: decide per side what needs sending, let the tracking modes change, then
// send. A side already holding this material unchanged is skipped, but may still need colours
// restored after the mode change.
void ztMaterial::qv_apply(int s)
{
    qvCountCall(QV_STAT_MATERIAL);
    ztGeoState *g = ztCurGState;
    ztState *st = ztCurState;
    if (g == NULL)
        return;
    s &= ZTMTL_BOTH;
    // An overridden side keeps its material unless the apply is forced.
    if (!qvForcing) {
        if (g->overrideMask & ZTSTATE_FRONTMTL)
            s &= ~ZTMTL_FRONT;
        if (g->overrideMask & ZTSTATE_BACKMTL)
            s &= ~ZTMTL_BACK;
    }
    // Leaves before the stamp is taken, so a change made to this material is still noticed by a
    // later apply.
    if (s == 0)
        return;
    // One stamp covers both faces, so this call must deal with every face on which the changed
    // material is current.
    int dirty = _ztDirtCheck(glId, changeCount);

    // Per side: whether it needs sending, and what GL holds on it now.
    struct Side {
        int bit;
        unsigned long long token;
        ztMaterial **global;
        bool send;
        const ztMaterial *prev;
        int prevMode;
    } sides[2] = {{ZTMTL_FRONT, ZTSTATE_FRONTMTL, &g->frontMtl, false, NULL, 0},
                  {ZTMTL_BACK, ZTSTATE_BACKMTL, &g->backMtl, false, NULL, 0}};
    for (Side &sd : sides) {
        if (!(s & sd.bit))
            continue;
        if (!qvForcing)
            qvMark(sd.token);
        sd.send = *sd.global != this || dirty || qvForcing;
        if (!sd.send)
            continue;
        // The previous material describes what GL holds only when it has
        // not changed since this context last saw it; this material,
        // changed, describes nothing sent.
        const ztMaterial *prev = *sd.global;
        // Compared with itself, a changed material would show no difference and nothing would go
        // out. NULL makes the send a full one.
        if (prev == this || (prev && _ztIsDirty(prev->glId, prev->changeCount)))
            prev = NULL;
        sd.prev = prev;
        // Read before _ztConfigColorMode() below, because it must describe the tracking under
        // which the previous material was in force.
        sd.prevMode = trackedMode(st, sd.bit);
        qvCountChange(QV_STAT_MATERIAL);
        *sd.global = this;
    }

    // Changed while it is also current on the side not applied now: that
    // face still holds the old values, and the stamp just recorded would
    // keep them there. It is sent in full too.
    if (dirty && !qvForcing)
        for (Side &sd : sides)
            if (!(s & sd.bit) && *sd.global == this)
                sd.send = true;

    // Kept for both sides, including those not sent, to find out afterwards which colours stopped
    // being tracked.
    const int trackedBefore[2] = {trackedMode(st, ZTMTL_FRONT), trackedMode(st, ZTMTL_BACK)};
    // Comes before the material calls, since OpenGL ignores a glMaterial value for a property it
    // is tracking. The modes are read afresh afterwards.
    _ztConfigColorMode(1);

    // A face not sent now whose colour tracking stopped holds the colour
    // tracked last: its current material's own values of the parts it
    // tracked go out again.
    for (int i = 0; i < 2; i++) {
        // The material is passed as its own predecessor, so all values match and only parts that
        // lost tracking go out. Going from GL_AMBIENT_AND_DIFFUSE to no tracking resends ambient
        // and diffuse but not shininess, specular or emission.
        ztMaterial *cur = *sides[i].global;
        if (!sides[i].send && cur)
            cur->qv_applyImmediate(i == 0 ? GL_FRONT : GL_BACK, trackedMode(st, sides[i].bit),
                                   cur, trackedBefore[i]);
    }

    Side &front = sides[0], &back = sides[1];
    int frontMode = trackedMode(st, ZTMTL_FRONT), backMode = trackedMode(st, ZTMTL_BACK);
    // With equal modes the same properties are left out on both faces, so one full set of calls
    // serves both.
    if (front.send && back.send && frontMode == backMode) {
        qv_applyImmediate(GL_FRONT_AND_BACK, frontMode, NULL, 0);
        return;
    }
    // One side, or sides that differ in what they track or in what they
    // need: each side goes out on its own.
    if (front.send)
        qv_applyImmediate(GL_FRONT, frontMode, back.send ? NULL : front.prev, front.prevMode);
    // When only this side goes out, it is reduced to the differences from its previous material.
    // When both do, each is sent in full. A side added only because the material changed has no
    // predecessor, so it is full as well.
    if (back.send)
        qv_applyImmediate(GL_BACK, backMode, front.send ? NULL : back.prev, back.prevMode);
}

void ztMaterial::qv_applyImmediate(unsigned int glSide, int mode, const ztMaterial *prev,
                                   int prevMode)
{
    GLenum face = (GLenum)glSide;
    // A predecessor describes a single face, so it is not used when both are sent together.
    bool all = prev == NULL || face == GL_FRONT_AND_BACK;
    // Three rules, repeated for the other colours: a tracked colour is left out, one tracked
    // before is sent even if the values are equal, because OpenGL holds the last tracked colour,
    // and otherwise only a difference is sent.
    if (!tracksAmbient(mode) &&
        (all || tracksAmbient(prevMode) || !qvSameFloats(ambient, prev->ambient, 4)))
        glMaterialfv(face, GL_AMBIENT, ambient);
    if (!tracksDiffuse(mode) &&
        (all || tracksDiffuse(prevMode) || !qvSameFloats(diffuse, prev->diffuse, 4)))
        glMaterialfv(face, GL_DIFFUSE, diffuse);
    // OpenGL cannot track shininess, so no mode is tested.
    if (all || shininess != prev->shininess)
        glMaterialf(face, GL_SHININESS, shininess);
    // Compares what was really sent: two materials with shininess 0 and different specular colours
    // need no call here.
    if (mode != GL_SPECULAR && (all || prevMode == GL_SPECULAR ||
                                !qvSameFloats(sentSpecular, prev->sentSpecular, 4)))
        glMaterialfv(face, GL_SPECULAR, sentSpecular);
    if (mode != GL_EMISSION &&
        (all || prevMode == GL_EMISSION || !qvSameFloats(emission, prev->emission, 4)))
        glMaterialfv(face, GL_EMISSION, emission);
}

/* ---------------- object operations ---------------- */

namespace {

int cmpInt(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The colours a side's mode does not track, in the order compared.
int compareUntracked(const ztMaterial *a, const ztMaterial *b, int mode)
{
    int r = 0;
    if (!tracksAmbient(mode) && (r = qvCompareFloats(a->ambient, b->ambient, 4)) != 0)
        return r;
    if (!tracksDiffuse(mode) && (r = qvCompareFloats(a->diffuse, b->diffuse, 4)) != 0)
        return r;
    if (mode != GL_EMISSION && (r = qvCompareFloats(a->emission, b->emission, 4)) != 0)
        return r;
    // Uses the colour as set, not the one sent, so materials that look alike at shininess 0 can
    // still compare as different.
    if (mode != GL_SPECULAR && (r = qvCompareFloats(a->specular, b->specular, 4)) != 0)
        return r;
    return 0;
}

} // namespace

// Orders by side, alpha and modes before colours. A colour that is tracked on every side in use is
// ignored: two front materials with mode GL_AMBIENT_AND_DIFFUSE that differ only in diffuse
// compare equal.
int ztMaterial::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztMaterial *o = static_cast<const ztMaterial *>(other);
    if ((r = cmpInt(side, o->side)) != 0)
        return r;
    if ((r = qvCompareFloats(&alpha, &o->alpha, 1)) != 0)
        return r;
    if ((r = cmpInt(frontColorMode, o->frontColorMode)) != 0)
        return r;
    if ((r = cmpInt(backColorMode, o->backColorMode)) != 0)
        return r;
    // The modes are known to be equal here, so this object's mode holds for both materials.
    if ((side & ZTMTL_FRONT) && (r = compareUntracked(this, o, frontColorMode)) != 0)
        return r;
    if ((side & ZTMTL_BACK) && (r = compareUntracked(this, o, backColorMode)) != 0)
        return r;
    return qvCompareFloats(&shininess, &o->shininess, 1);
}

int ztMaterial::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    // Only 2 means the fields are still to be copied here; other results go back to the caller
    // unchanged.
    if (r != 2)
        return r;
    const ztMaterial *s = static_cast<const ztMaterial *>(src);
    applySide = s->applySide;
    side = s->side;
    frontColorMode = s->frontColorMode;
    backColorMode = s->backColorMode;
    alpha = s->alpha;
    memcpy(ambient, s->ambient, sizeof ambient);
    memcpy(diffuse, s->diffuse, sizeof diffuse);
    memcpy(emission, s->emission, sizeof emission);
    memcpy(specular, s->specular, sizeof specular);
    memcpy(sentSpecular, s->sentSpecular, sizeof sentSpecular);
    shininess = s->shininess;
    // The tracked pointers must be worked out anew: copied, they would point into the source's
    // arrays and dangle once it is gone.
    qv_computeDerived();
    // This object keeps its own id, so its own count has to show that the values are new.
    qv_changed();
    return 1;
}

int ztMaterial::print(unsigned int, unsigned int verbose, const char *prefix, FILE *f) const
{
    // Passing NULL for %s is undefined in C, so a missing prefix becomes an empty string.
    if (prefix == NULL)
        prefix = "";
    if (f == NULL)
        f = stderr;
    fprintf(f, "%sztMaterial: %p\n", prefix, (const void *)this);
    // Without verbose only the address line is printed.
    if (verbose) {
        fprintf(f, "%s\tAMBIENT: r=%f g=%f b=%f\n", prefix, (double)ambient[0],
                (double)ambient[1], (double)ambient[2]);
        fprintf(f, "%s\tDIFFUSE: r=%f g=%f b=%f\n", prefix, (double)diffuse[0],
                (double)diffuse[1], (double)diffuse[2]);
        fprintf(f, "%s\tEMISSION: r=%f g=%f b=%f\n", prefix, (double)emission[0],
                (double)emission[1], (double)emission[2]);
        fprintf(f, "%s\tSPECULAT: r=%f g=%f b=%f\n", prefix, (double)specular[0],
                (double)specular[1], (double)specular[2]);
    }
    return 1;
}

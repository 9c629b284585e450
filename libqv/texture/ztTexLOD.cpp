// Texture LOD objects: the LOD range and bias of the current texture, or
// of one texture of its own.
#include <ztTexLOD.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/texstate.h"

#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztState.h>

#include <GL/gl.h>

ztType *ztTexLOD::classType = NULL;

void ztTexLOD::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_TEX_LOD);
}

QV_CLASS_INIT(QV_CLASS_TEX_LOD, ztTexLOD::init)

namespace {
const float kUnsetF = 32767.0f;
}

ztTexLOD::ztTexLOD()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    range[0] = ZTTLOD_MIN_DEFAULT;
    range[1] = ZTTLOD_MAX_DEFAULT;
    bias[0] = bias[1] = bias[2] = 0.0f;
    flags = 0;
}

ztTexLOD::~ztTexLOD()
{
    _ztDelId(glId, classType);
    _ztStateForgetAttr(this);
}

void ztTexLOD::setRange(float min, float max)
{
    if (!qvFiniteRange("ztTexLOD::setRange", min, max))
        return;
    if (min == kUnsetF)
        min = ZTTLOD_MIN_DEFAULT;
    if (max == kUnsetF)
        max = ZTTLOD_MAX_DEFAULT;
    if (min != range[0] || max != range[1]) {
        range[0] = min;
        range[1] = max;
        changeCount++;
    }
}

void ztTexLOD::getRange(float *min, float *max) const
{
    if (min)
        *min = range[0];
    if (max)
        *max = range[1];
}

void ztTexLOD::setBias(float s, float t, float r)
{
    if (!qvFiniteBias("ztTexLOD::setBias", s, t, r))
        return;
    float v[3] = {s, t, r};
    bool changed = false;
    for (int i = 0; i < 3; i++) {
        if (v[i] == kUnsetF)
            v[i] = 0.0f;
        changed = changed || v[i] != bias[i];
    }
    if (changed) {
        for (int i = 0; i < 3; i++)
            bias[i] = v[i];
        changeCount++;
    }
}

void ztTexLOD::getBias(float *s, float *t, float *r) const
{
    if (s)
        *s = bias[0];
    if (t)
        *t = bias[1];
    if (r)
        *r = bias[2];
}

int ztTexLOD::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztTexLOD *o = (const ztTexLOD *)other;
    const float a[5] = {range[0], range[1], bias[0], bias[1], bias[2]};
    const float b[5] = {o->range[0], o->range[1], o->bias[0], o->bias[1], o->bias[2]};
    for (int i = 0; i < 5; i++)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

int ztTexLOD::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 1);
    if (c != 2)
        return c;
    const ztTexLOD *s = (const ztTexLOD *)src;
    changeCount++;
    flags = s->flags;
    range[0] = s->range[0];
    range[1] = s->range[1];
    for (int i = 0; i < 3; i++)
        bias[i] = s->bias[i];
    return 1;
}

int ztTexLOD::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    fprintf(file, "%sztTexLOD: %p\n", prefix, (const void *)this);
    fprintf(file, "%s\tRange: %f %f\n", prefix, range[0], range[1]);
    fprintf(file, "%s\tBias: s=%f t=%f r=%f\n", prefix, bias[0], bias[1], bias[2]);
    return 1;
}

// ---------------------------------------------------------------- apply

// With a display list open: DL_APPLY_TEXLOD (one cell, this LOD object),
// recorded every time (no shadow); replay calls qv_apply.
void ztTexLOD::apply()
{
    if (qvListOpen())
        qvRecordPtr(DL_APPLY_TEXLOD, this);
    else
        qv_apply();
}

namespace {

bool sameRange(const ztTexLOD *a, const ztTexLOD *b)
{
    return a->range[0] == b->range[0] && a->range[1] == b->range[1];
}

bool sameBias(const ztTexLOD *a, const ztTexLOD *b)
{
    return a->bias[0] == b->bias[0] && a->bias[1] == b->bias[1] && a->bias[2] == b->bias[2];
}

// The first steps of both applies: count the apply; the global state, or
// NULL when there is none or texture LOD is overridden; whether the object
// changed since this context last saw it.
ztGeoState *startApply(const ztTexLOD *lod, bool *dirty)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return NULL;
    qvCountCall(QV_STAT_TEXLODS);
    if (!qvForcing && (g->overrideMask & ZTSTATE_TEXLOD))
        return NULL;
    *dirty = _ztDirtCheck(lod->glId, lod->changeCount) || qvForcing;
    return g;
}

} // namespace

// The range (and likewise the bias) goes to the bound texture unless that
// texture's own LOD object, applied last, already put the same values
// there.
void ztTexLOD::qv_apply()
{
    bool dirty = false;
    ztGeoState *g = startApply(this, &dirty);
    if (g == NULL || (!dirty && g->texLOD == this))
        return;
    if (!qvBegin(ZTSTATE_TEXLOD))
        return;
    if (g->enTexLOD && g->texture) {
        // The own LOD object tells what the bound texture holds only while
        // it is the LOD object in force (nothing was sent since) and has
        // not changed since it was sent.
        const ztTexLOD *own =
            g->texOwnLOD == g->texLOD ? qvSentAttr<ztTexLOD>(g->texOwnLOD) : NULL;
        if (qvTexLODRangeUsable() &&
            !(own && (own->flags & ZTTLOD_OWN_RANGE) && sameRange(own, this)))
            qvSendTexLODRange(range);
        if (qvTexLODBiasUsable() &&
            !(own && (own->flags & ZTTLOD_OWN_BIAS) && sameBias(own, this)))
            qvSendTexLODBias(bias, GL_TEXTURE_2D, (unsigned int *)&flags, ZTTLOD_BIAS_NOTED);
        qvCountChange(QV_STAT_TEXLODS);
    }
    g->texLOD = this;
}

void ztTexLOD::qv_texApply(int mask, bool always)
{
    bool dirty = false;
    ztGeoState *g = startApply(this, &dirty);
    if (g == NULL)
        return;
    // The range and bias belong to the bound texture object, so they are
    // sent with texturing disabled too: the texture keeps them.
    bool send = always || dirty || !(g->texLOD == this && g->texOwnLOD == this);
    // The texture LOD in force that a texture's own replaces is kept for
    // the next texture without one.
    if (!(g->texOwnLOD != NULL && g->texLOD == g->texOwnLOD))
        g->texStateLOD = g->texLOD;
    g->texLOD = this;
    g->texOwnLOD = this;
    if (!send)
        return;
    if (qvTexLODRangeUsable() && ((mask & ZTTLOD_OWN_RANGE) || dirty))
        qvSendTexLODRange(range);
    if (qvTexLODBiasUsable() && ((mask & ZTTLOD_OWN_BIAS) || dirty))
        qvSendTexLODBias(bias, GL_TEXTURE_2D, (unsigned int *)&flags, ZTTLOD_BIAS_NOTED);
    flags = (flags & ~(ZTTLOD_OWN_BIAS | ZTTLOD_OWN_RANGE)) |
            (mask & (ZTTLOD_OWN_BIAS | ZTTLOD_OWN_RANGE));
    qvCountChange(QV_STAT_TEXLODS);
}

// Fog: its parameters, the visibility table over the normalised distance
// between the effective onset and opaque ranges, the density and fog
// value at an eye distance, and the apply that sends OpenGL's fog only
// when another fog was current or this one changed.
#include <ztFog.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>

#include "runtime/classes.h"
#include "state/attrclass.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <math.h>
#include <string.h>

ztType *ztFog::classType = NULL;

void ztFog::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_FOG);
}

QV_CLASS_INIT(QV_CLASS_FOG, ztFog::init)

namespace {

const qvAttrClass<ztFog> fogClass(ZTSTATE_FOG);

// The graphics type's exponential constants.
struct FogConstants {
    float exp, exp2;
    FogConstants() { _qvStateHooks.fogConstants(&exp, &exp2); }
};

bool isFogType(int type)
{
    return type == ZTFOG_EXP || type == ZTFOG_EXP2 || type == ZTFOG_LINEAR ||
           type == ZTFOG_SPLINE;
}

// The last table index.
const int kLastIndex = ZTFOG_TABLE_SIZE - 1;

const float kDefaultRanges[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
const float kDefaultValues[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};

// The value between the points (x[k], y[k]) of n points at position x0:
// linear between the first point beyond x0 and the one before it; the
// last value from the last point on, `before` ahead of the first.
float interpolate(const float *x, const float *y, int stride, int n, float x0, float before)
{
    int k = 0;
    while (k < n && !(x[k * stride] > x0))
        k++;
    if (k == 0)
        return before;
    if (k == n)
        return y[(n - 1) * stride];
    float xa = x[(k - 1) * stride], xb = x[k * stride];
    float ya = y[(k - 1) * stride], yb = y[k * stride];
    return ya + (yb - ya) * ((x0 - xa) / (xb - xa));
}

} // namespace

/* ---------------- construction ---------------- */

ztFog::ztFog()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    type = requestedType = ZTFOG_EXP2;
    color[0] = color[1] = color[2] = 0.8f;
    onset = onsetOffset = 0.0f;
    opaque = 25000.0f;
    opaqueOffset = 0.0f;
    qv_setEffective();
    rampBias = 0.0f;
    rampCount = 4;
    memset(rampRanges, 0, sizeof rampRanges);
    memset(rampValues, 0, sizeof rampValues);
    memcpy(rampRanges, kDefaultRanges, sizeof kDefaultRanges);
    memcpy(rampValues, kDefaultValues, sizeof kDefaultValues);
    memset(splinePoints, 0, sizeof splinePoints);
    table = (float *)ztMemory::calloc(ZTFOG_TABLE_SIZE, sizeof(float), getArena());
    qv_buildTable();
}

ztFog::~ztFog()
{
    // Fog enabled without a fog fogs nothing: OpenGL's fog, which still
    // holds this fog's values, goes off with it in the current context.
    bool current = ztCurGState != NULL && ztCurGState->fog == this;
    _ztStateForgetAttr(this);
    if (current && glXGetCurrentContext() != NULL)
        glDisable(GL_FOG);
    ztMemory::checkDelete(table);
    table = NULL;
    _ztDelId(glId, classType);
}

/* ---------------- derived values ---------------- */

void ztFog::qv_setEffective()
{
    effOnset = onset + onsetOffset;
    effOpaque = opaque + opaqueOffset;
    invSpan = 1.0f / (effOpaque - effOnset);
}

void ztFog::qv_buildSplinePoints()
{
    float span = effOpaque - effOnset;
    if (!(span > 0.0f))
        span = 0.0f;
    for (int i = 0; i < rampCount; i++) {
        splinePoints[i][0] = effOnset + rampRanges[i] * span;
        splinePoints[i][1] = rampValues[i];
    }
}

// Visibility at normalised distance u (0 at the effective onset, 1 at
// the effective opaque range).
float ztFog::qv_tableValue(float u, float kExp, float kExp2) const
{
    switch (type) {
    case ZTFOG_EXP:
        return (float)exp(-(double)kExp * u);
    case ZTFOG_EXP2: {
        double t = (double)kExp2 * u;
        return (float)exp(-t * t);
    }
    case ZTFOG_LINEAR:
        return 1.0f - u;
    case ZTFOG_SPLINE:
        // Clear before the first ramp point.
        return interpolate(rampRanges, rampValues, 1, rampCount, u, 1.0f);
    }
    return 1.0f;
}

void ztFog::qv_buildTable()
{
    if (table == NULL)
        return;
    FogConstants k;
    for (int i = 0; i < ZTFOG_TABLE_SIZE; i++)
        table[i] = qv_tableValue((float)i / kLastIndex, k.exp, k.exp2);
}

/* ---------------- parameters ---------------- */

// An onset and opaque pair (the ranges or their offsets): the effective
// range follows, and so do the spline points.
void ztFog::qv_setPair(float &onField, float &opField, float on, float op)
{
    if (on == onField && op == opField)
        return;
    onField = on;
    opField = op;
    qv_setEffective();
    changeCount++;
    if (type == ZTFOG_SPLINE)
        qv_buildSplinePoints();
}

void ztFog::setFogType(int t)
{
    if (t == requestedType)
        return;
    requestedType = t;
    int effective = t;
    if (effective == ZTFOG_SPLINE && !(qvGfxFeatures() & QV_GFX_FOGFUNC))
        effective = ZTFOG_EXP2;
    if (!isFogType(effective)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFog::setType() Invalid type %d.", t);
        return;
    }
    type = effective;
    changeCount++;
    if (type == ZTFOG_SPLINE)
        qv_buildSplinePoints();
    qv_buildTable();
}

void ztFog::setRange(float on, float op) { qv_setPair(onset, opaque, on, op); }

void ztFog::getRange(float *on, float *op) const
{
    if (on)
        *on = onset;
    if (op)
        *op = opaque;
}

void ztFog::setOffsets(float on, float op) { qv_setPair(onsetOffset, opaqueOffset, on, op); }

void ztFog::getOffsets(float *on, float *op) const
{
    if (on)
        *on = onsetOffset;
    if (op)
        *op = opaqueOffset;
}

void ztFog::setColor(float r, float g, float b)
{
    if (r == color[0] && g == color[1] && b == color[2])
        return;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    changeCount++;
}

void ztFog::getColor(float *r, float *g, float *b) const
{
    if (r)
        *r = color[0];
    if (g)
        *g = color[1];
    if (b)
        *b = color[2];
}

void ztFog::setRamp(int n, const float *ranges, const float *values, float bias)
{
    if (ranges == NULL || values == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFog::setRamp() Null arguments.");
        return;
    }
    if (n < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFog::setRamp() No points specified.");
        return;
    }
    if (n > ZTFOG_MAX_RAMP) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFog::setRamp() Too many points.");
        n = ZTFOG_MAX_RAMP;
    }
    memcpy(rampRanges, ranges, n * sizeof(float));
    memcpy(rampValues, values, n * sizeof(float));
    rampCount = n;
    rampBias = bias;
    // Values that rise towards the opaque end are densities: the last
    // neighbours that differ tell.
    int k = n - 1;
    while (k > 0 && !(rampValues[k] != rampValues[k - 1]))
        k--;
    if (k > 0 && rampValues[k] > rampValues[k - 1]) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztFog::setRamp() OndraGL-style ramp values: converting\n");
        for (int i = 0; i < n; i++)
            rampValues[i] = 1.0f - rampValues[i];
    }
    if (type == ZTFOG_SPLINE) {
        qv_buildSplinePoints();
        qv_buildTable();
    }
    changeCount++;
}

void ztFog::getRamp(int *n, float *ranges, float *values, float *bias) const
{
    if (n)
        *n = rampCount;
    if (ranges)
        memcpy(ranges, rampRanges, rampCount * sizeof(float));
    if (values)
        memcpy(values, rampValues, rampCount * sizeof(float));
    if (bias)
        *bias = rampBias;
}

/* ---------------- density and value ---------------- */

float ztFog::getDensity(float d) const
{
    if (d >= effOpaque)
        return 1.0f;
    if (d <= effOnset)
        return 0.0f;
    float x = (d - effOnset) * (float)kLastIndex * invSpan;
    // A distance that is no number, or rounding at either end, stays
    // inside the table.
    int i = 0;
    if (x >= (float)kLastIndex)
        i = kLastIndex;
    else if (x > 0.0f)
        i = (int)x;
    if (table != NULL)
        return 1.0f - table[i];
    FogConstants k;
    return 1.0f - qv_tableValue((float)i / kLastIndex, k.exp, k.exp2);
}

float ztFog::qv_getVal(float d) const
{
    FogConstants k;
    switch (type) {
    case ZTFOG_EXP:
    case ZTFOG_EXP2: {
        if (!(effOpaque > 0.0f))
            return d >= effOpaque ? 1.0f : 0.0f;
        double t = (type == ZTFOG_EXP ? k.exp : k.exp2) * (double)d / effOpaque;
        return (float)(1.0 - exp(type == ZTFOG_EXP ? -t : -t * t));
    }
    case ZTFOG_LINEAR: {
        if (!(effOpaque > effOnset))
            return d >= effOpaque ? 1.0f : 0.0f;
        float v = (d - effOnset) / (effOpaque - effOnset);
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    case ZTFOG_SPLINE:
        return interpolate(&splinePoints[0][0], &splinePoints[0][1], 2, rampCount, d,
                           splinePoints[0][1]);
    }
    return 0.0f;
}

/* ---------------- apply ---------------- */

void ztFog::apply()
{
    qvCountCall(QV_STAT_FOGS);
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_FOG), this);
    else
        qv_apply();
}

void ztFog::qv_apply()
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_FOG))
        return;
    // The stamp is recorded whether or not this fog is current, so a fog
    // applied again unchanged is not sent again.
    int dirty = _ztDirtCheck(glId, changeCount);
    if (dirty || g->fog != this || qvForcing) {
        qv_do();
        qvCountChange(QV_STAT_FOGS);
    }
    if (g->enFog) {
        glEnable(GL_FOG);
        qvCountCall(QV_STAT_FOG);
    }
    g->fog = this;
}

void ztFog::qv_do() const
{
    FogConstants k;
    switch (type) {
    case ZTFOG_EXP:
    case ZTFOG_EXP2:
        glFogi(GL_FOG_MODE, type);
        // A density from a range that is not positive would be infinite
        // or negative: the one OpenGL holds is kept.
        if (effOpaque > 0.0f)
            glFogf(GL_FOG_DENSITY, (type == ZTFOG_EXP ? k.exp : k.exp2) / effOpaque);
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztFog::apply: Opaque range %g gives no fog density.", (double)effOpaque);
        break;
    case ZTFOG_SPLINE:
        // No fog-function entry point is used: linear fog over the same
        // range is the nearest that OpenGL draws.
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFog::apply: Bad fog mode %d", type);
        [[fallthrough]];
    case ZTFOG_LINEAR:
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, effOnset);
        glFogf(GL_FOG_END, effOpaque);
        break;
    }
    const float rgba[4] = {color[0], color[1], color[2], 1.0f};
    glFogfv(GL_FOG_COLOR, rgba);
}

/* ---------------- compare, copy, print ---------------- */

int ztFog::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztFog *o = static_cast<const ztFog *>(other);
    if ((r = qvIntOrder(type, o->type)) != 0 ||
        (r = qvIntOrder(requestedType, o->requestedType)) != 0 ||
        (r = qvCompareFloats(color, o->color, 3)) != 0)
        return r;
    const float mine[] = {onset, onsetOffset, opaque, opaqueOffset, rampBias};
    const float theirs[] = {o->onset, o->onsetOffset, o->opaque, o->opaqueOffset, o->rampBias};
    if ((r = qvCompareFloats(mine, theirs, 5)) != 0 || (r = qvIntOrder(rampCount, o->rampCount)) != 0)
        return r;
    int n = rampCount;
    if ((r = qvCompareFloats(rampRanges, o->rampRanges, n)) != 0 ||
        (r = qvCompareFloats(rampValues, o->rampValues, n)) != 0)
        return r;
    return qvCompareFloats(&splinePoints[0][0], &o->splinePoints[0][0], 2 * n);
}

int ztFog::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    const ztFog *s = static_cast<const ztFog *>(src);
    type = s->type;
    requestedType = s->requestedType;
    memcpy(color, s->color, sizeof color);
    onset = s->onset;
    effOnset = s->effOnset;
    onsetOffset = s->onsetOffset;
    opaque = s->opaque;
    effOpaque = s->effOpaque;
    opaqueOffset = s->opaqueOffset;
    invSpan = s->invSpan;
    rampBias = s->rampBias;
    rampCount = s->rampCount;
    memmove(rampRanges, s->rampRanges, rampCount * sizeof(float));
    memmove(rampValues, s->rampValues, rampCount * sizeof(float));
    memmove(splinePoints, s->splinePoints, rampCount * sizeof splinePoints[0]);
    if (table != NULL && s->table != NULL)
        memmove(table, s->table, ZTFOG_TABLE_SIZE * sizeof(float));
    else
        qv_buildTable();
    changeCount++;
    return 1;
}

int ztFog::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    fprintf(f ? f : stderr, "%sztFog: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

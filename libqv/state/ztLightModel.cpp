// Light models: the lighting-model switches and global ambient colour,
// sent only when another light model was current or this one changed.
#include <ztLightModel.h>
#include <ztLight.h>
#include <ztGeoState.h>
#include <ztState.h>

#include "runtime/classes.h"
#include "state/hooks.h"
#include "state/lighting.h"

#include <GL/gl.h>
#include <string.h>

// Holds the values of one lighting model and sends ambient, local viewer and two-sided lighting to
// OpenGL. Setters only store a value and raise the change count; no GL call is made until an
// apply. The public apply() records the model while a display list is open and otherwise goes
// straight to qv_apply(), which checks the count and the geostate's current model. Other state
// code reaches both entry points through a table of untyped functions, filled while static objects
// are constructed.
ztType *ztLightModel::classType = NULL;

void ztLightModel::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_LIGHT_MODEL);
}

QV_CLASS_INIT(QV_CLASS_LIGHT_MODEL, ztLightModel::init)

namespace {

void applyNow(void *lm, int)
{
    if (lm)
        static_cast<ztLightModel *>(lm)->qv_apply();
}

void applyPublic(void *lm, int)
{
    if (lm)
        static_cast<ztLightModel *>(lm)->apply();
    else if (qvListOpen()) // replayed as nothing, like any NULL attribute
        qvRecordAttr(qvTokenBit(ZTSTATE_LIGHTMODEL), NULL);
}

// Its constructor runs before main(), but in no fixed order against static objects of other source
// files, so these must not count on the table being filled.
struct LightModelHooks {
    LightModelHooks()
    {
        int bit = qvTokenBit(ZTSTATE_LIGHTMODEL);
        _qvAttrOps[bit].qvApply = applyNow;
        _qvAttrOps[bit].apply = applyPublic;
    }
} lightModelHooks;

// The light-model call counters: every model, two-sided and local-viewer
// ones.
void countModel(void (*count)(int), const ztLightModel *lm)
{
    // The counter function is a parameter, so calls and real changes are sorted by the same rules.
    count(QV_STAT_LMODEL);
    if (lm->local)
        count(QV_STAT_LMODEL_LOCAL);
    if (lm->twoSide)
        count(QV_STAT_LMODEL_TWOSIDE);
}

} // namespace

ztLightModel::ztLightModel()
{
    // Built before ztObject has its type, a model keeps a NULL type instead of starting the
    // initialisation itself.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    twoSide = colorControl = local = 0;
    qvSetFloats(ambient, 0.2f, 0.2f, 0.2f, 1.0f);
    qvSet3(atten, 1.0f, 0.0f, 0.0f);
}

ztLightModel::~ztLightModel()
{
    _ztStateForgetAttr(this);
    _ztDelId(glId, classType);
}

void ztLightModel::setLocal(int v)
{
    // The count rises even for an equal value, so the next apply sends the model again.
    local = v;
    changeCount++;
}

void ztLightModel::setTwoSide(int v)
{
    twoSide = v;
    changeCount++;
}

void ztLightModel::setColorControl(int v)
{
    colorControl = v;
    changeCount++;
}

void ztLightModel::setAmbient(float r, float g, float b)
{
    // Only three components are set; the fourth, 1.0 from the constructor, stays and is sent with
    // them.
    qvSet3(ambient, r, g, b);
    changeCount++;
}

void ztLightModel::getAmbient(float *r, float *g, float *b) const { qvGet3(ambient, r, g, b); }

void ztLightModel::setAtten(float c, float l, float q)
{
    qvSet3(atten, c, l, q);
    changeCount++;
}

void ztLightModel::getAtten(float *c, float *l, float *q) const { qvGet3(atten, c, l, q); }

void ztLightModel::apply()
{
    if (qvListOpen()) {
        qvRecordAttr(qvTokenBit(ZTSTATE_LIGHTMODEL), this);
        return;
    }
    qv_apply();
}

void ztLightModel::qv_apply()
{
    // Counted before the early returns, so a call that sends nothing still shows as a call.
    countModel(qvCountCall, this);
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    // Leaving here skips the stamp below, so a change stays pending for a later apply.
    if (!qvBegin(ZTSTATE_LIGHTMODEL))
        return;
    // The stamp is recorded whether or not this model is current, so a
    // model applied again unchanged is not sent again.
    int dirty = _ztDirtCheck(glId, changeCount);
    if (g->lightModel != this || dirty || qvForcing) {
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, (float)local);
        glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, (float)twoSide);
        countModel(qvCountChange, this);
        g->lightModel = this;
    }
    // Runs even when the model itself needed no sending.
    ztLight::qv_computeLocalLighting(g);
}

int ztLightModel::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztLightModel *o = static_cast<const ztLightModel *>(other);
    // The switches decide before the colours: twoSide 0 against 1 gives -1 whatever the ambient
    // values are.
    const int mine[] = {twoSide, colorControl, local};
    const int theirs[] = {o->twoSide, o->colorControl, o->local};
    for (int i = 0; i < 3; i++)
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    if ((r = qvCompareFloats(ambient, o->ambient, 4)) != 0)
        return r;
    return qvCompareFloats(atten, o->atten, 3);
}

int ztLightModel::copy(const ztMemory *src)
{
    // Only a result of 2 asks for the fields below to be copied; any other result is final.
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    const ztLightModel *s = static_cast<const ztLightModel *>(src);
    twoSide = s->twoSide;
    colorControl = s->colorControl;
    local = s->local;
    memcpy(ambient, s->ambient, sizeof ambient);
    memcpy(atten, s->atten, sizeof atten);
    // The id and count are not taken from the source; raising this object's own count marks its
    // new values as unsent.
    changeCount++;
    return 1;
}

int ztLightModel::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    fprintf(f ? f : stderr, "%sztLightModel: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

// Texture environments: how texels combine with the fragment colour.
#include <ztTexEnv.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/texstate.h"

#include <ztGeoState.h>
#include <ztState.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <string.h>

ztType *ztTexEnv::classType = NULL;

void ztTexEnv::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_TEX_ENV);
}

QV_CLASS_INIT(QV_CLASS_TEX_ENV, ztTexEnv::init)

ztTexEnv::ztTexEnv()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    mode = GL_MODULATE;
    for (int i = 0; i < 4; i++)
        blendColor[i] = 1.0f;
    component = 0;
}

ztTexEnv::~ztTexEnv()
{
    _ztDelId(glId, classType);
    _ztStateForgetAttr(this);
}

namespace {

// The texture environment modes OpenGL takes.
bool knownMode(int m)
{
    switch (m) {
    case GL_MODULATE:
    case GL_DECAL:
    case GL_BLEND:
    case GL_REPLACE:
    case GL_ADD:
    case GL_COMBINE:
        return true;
    default:
        return false;
    }
}

} // namespace

void ztTexEnv::setMode(int m)
{
    // Kept as given, but never sent: OpenGL would refuse it.
    if (!knownMode(m))
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexEnv::setMode() - unknown texture environment mode 0x%x.", (unsigned int)m);
    if (m != mode) {
        mode = m;
        changeCount++;
    }
}

void ztTexEnv::setComponent(int c)
{
    if (c != component) {
        component = c;
        changeCount++;
    }
}

void ztTexEnv::setBlendColor(float r, float g, float b, float a)
{
    blendColor[0] = r;
    blendColor[1] = g;
    blendColor[2] = b;
    blendColor[3] = a;
    changeCount++;
}

void ztTexEnv::getBlendColor(float *r, float *g, float *b, float *a) const
{
    float *out[4] = {r, g, b, a};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = blendColor[i];
}

int ztTexEnv::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztTexEnv *o = (const ztTexEnv *)other;
    if (mode != o->mode)
        return mode < o->mode ? -1 : 1;
    for (int i = 0; i < 4; i++)
        if (blendColor[i] != o->blendColor[i])
            return blendColor[i] > o->blendColor[i] ? -1 : 1; // larger first
    if (component != o->component)
        return component < o->component ? -1 : 1;
    return 0;
}

int ztTexEnv::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 1);
    if (c != 2)
        return c;
    const ztTexEnv *s = (const ztTexEnv *)src;
    mode = s->mode;
    for (int i = 0; i < 4; i++)
        blendColor[i] = s->blendColor[i];
    component = s->component;
    changeCount++;
    return 1;
}

int ztTexEnv::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztTexEnv: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

// ---------------------------------------------------------------- apply

// With a display list open: DL_APPLYTEV (one cell, this environment), or
// the shadow's ORFLAG form when the list already holds it; replay calls
// qv_apply.
void ztTexEnv::apply()
{
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_TEXENV), this);
    else
        qv_apply();
}

namespace {

bool blends(int mode) { return mode == GL_BLEND || mode == GL_ADD; }

} // namespace

void ztTexEnv::qv_apply()
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    qvCountCall(QV_STAT_TEXENVS);
    if (mode == GL_BLEND)
        qvCountCall(QV_STAT_TEXENVS_BLEND);
    if (!qvBegin(ZTSTATE_TEXENV))
        return;
    bool dirty = _ztDirtCheck(glId, changeCount) || qvForcing;
    if (g->texEnv != this || dirty) {
        // What OpenGL holds: the environment in force, unless it changed
        // since it was sent.
        const ztTexEnv *cur = qvSentAttr<ztTexEnv>(g->texEnv);
        if ((dirty || cur == NULL || cur->mode != mode) && knownMode(mode))
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)mode);
        // A changed environment sends its colour even when it is the one
        // in force: that one's colour is the new one too.
        if (blends(mode) &&
            (dirty || cur == NULL || !blends(cur->mode) ||
             memcmp(cur->blendColor, blendColor, sizeof blendColor) != 0))
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, blendColor);
        qvCountChange(QV_STAT_TEXENVS);
        if (mode == GL_BLEND)
            qvCountChange(QV_STAT_TEXENVS_BLEND);
    }
    g->texEnv = this;
}

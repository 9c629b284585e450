// Texture environments: how texels combine with the fragment colour.
#include <ztTexEnv.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/pending.h"

#include <GL/gl.h>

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

void ztTexEnv::setMode(int m)
{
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

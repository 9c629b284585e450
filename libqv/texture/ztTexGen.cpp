// Texture-coordinate generators: how each of the four texture coordinates
// is generated.
#include <ztTexGen.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/pending.h"

#include <GL/gl.h>
#include <string.h>

ztType *ztTexGen::classType = NULL;

void ztTexGen::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_TEX_GEN);
}

QV_CLASS_INIT(QV_CLASS_TEX_GEN, ztTexGen::init)

ztTexGen::ztTexGen()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    for (int i = 0; i < 4; i++) {
        mode[i] = 0;
        enabled[i] = 0;
        for (int j = 0; j < 4; j++)
            plane[i][j] = i == j ? 1.0f : 0.0f;
        for (int j = 0; j < 8; j++)
            point[i][j] = 0.0f;
    }
    flags = 0;
}

ztTexGen::~ztTexGen()
{
    _ztDelId(glId, classType);
    _ztStateForgetAttr(this);
}

// Reports a coordinate outside 0-3 with `message` (a format taking it).
bool ztTexGen::badCoord(const char *message, int coord) const
{
    if (coord >= 0 && coord <= 3)
        return false;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, message, coord);
    return true;
}

void ztTexGen::updateFlags()
{
    flags &= ~ZTTG_FLAG_EYE_LINEAR;
    for (int i = 0; i < 4; i++)
        if (enabled[i] && mode[i] == GL_EYE_LINEAR)
            flags |= ZTTG_FLAG_EYE_LINEAR;
}

void ztTexGen::setMode(int coord, int m)
{
    if (badCoord("ztTexGen::setMode() - bad texture coordinate %d. Must be in range 0-3.", coord))
        return;
    if (m != 0) {
        mode[coord] = m;
        enabled[coord] = 1;
        changeCount++;
    } else {
        enabled[coord] = 0;
    }
    updateFlags();
}

int ztTexGen::getMode(int coord) const
{
    if (badCoord("ztTexGen::getMode() - Bad texture coordinate %d. Must be in range 0-3.", coord))
        return -1;
    return enabled[coord] ? mode[coord] : 0;
}

int ztTexGen::qv_getMode(int coord) const
{
    return (coord >= 0 && coord <= 3) ? mode[coord] : 0;
}

unsigned int ztTexGen::getEnabledCoords() const
{
    unsigned int bits = 0;
    for (int i = 0; i < 4; i++)
        if (enabled[i])
            bits |= 1u << i;
    return bits;
}

void ztTexGen::setPlane(int coord, float a, float b, float c, float d)
{
    if (badCoord("ztTexGen::setPlane() - Bad texture coordinate %d. Must be in range 0-3.", coord))
        return;
    plane[coord][0] = a;
    plane[coord][1] = b;
    plane[coord][2] = c;
    plane[coord][3] = d;
    changeCount++;
}

void ztTexGen::getPlane(int coord, float *a, float *b, float *c, float *d) const
{
    if (badCoord("ztTexGen::getPlane() - Bad texture coordinate %d. Must be in range 0-3.", coord))
        return;
    float *out[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = plane[coord][i];
}

void ztTexGen::setPoint(int coord, float x, float y, float z, float dx, float dy, float dz)
{
    if (badCoord("ztTexGen::setPoint() - Bad texture coordinate %d. Must be in range 0-3.", coord))
        return;
    const float v[8] = {x, y, z, 1.0f, dx, dy, dz, 1.0f};
    memcpy(point[coord], v, sizeof v);
    changeCount++;
}

void ztTexGen::getPoint(int coord, float *x, float *y, float *z) const
{
    if (badCoord("ztTexGen::getPoint() - Bad texture coordinate %d. Must be in range 0-3.", coord))
        return;
    float *out[3] = {x, y, z};
    for (int i = 0; i < 3; i++)
        if (out[i])
            *out[i] = point[coord][i];
}

int ztTexGen::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztTexGen *o = (const ztTexGen *)other;
    for (int i = 0; i < 4; i++) {
        if (mode[i] != o->mode[i])
            return mode[i] < o->mode[i] ? -1 : 1;
        if (enabled[i] != o->enabled[i])
            return enabled[i] < o->enabled[i] ? -1 : 1;
        for (int j = 0; j < 4; j++)
            if (plane[i][j] != o->plane[i][j])
                return plane[i][j] > o->plane[i][j] ? -1 : 1; // larger first
    }
    return 0;
}

int ztTexGen::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 1);
    if (c != 2)
        return c;
    const ztTexGen *s = (const ztTexGen *)src;
    changeCount++;
    flags = s->flags;
    memcpy(mode, s->mode, sizeof mode);
    memcpy(enabled, s->enabled, sizeof enabled);
    memcpy(plane, s->plane, sizeof plane);
    return 1;
}

int ztTexGen::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztTexGen: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

// Texture-coordinate generators: how each of the four texture coordinates
// is generated.
#include <ztTexGen.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/texfeatures.h"
#include "texture/texstate.h"

#include <ztGeoState.h>
#include <ztGfxType.h>
#include <ztState.h>

#include <GL/gl.h>
#include <string.h>

// Keeps a generation mode, a plane, a point with direction and an enable for each of the four
// texture coordinates, and sends them to OpenGL. The setters store values, and changeCount marks
// those that have to be sent again. Applying either records the object in the open display list or
// goes to qv_apply, which sends only what differs from the generator ztGeoState::texGen names.
// Eye-linear generation is the exception: OpenGL transforms its plane by the model-view matrix
// current when it is sent, so updateFlags keeps a flag that makes each apply send it again.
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
    // Covers an object built before this class was initialised; it is tried only once ztObject has
    // its type, since init builds on that.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    // Set before _ztNewId, which is handed the counter's address.
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    for (int i = 0; i < 4; i++) {
        mode[i] = 0;
        enabled[i] = 0;
        // Identity rows: S starts with plane (1,0,0,0), T with (0,1,0,0), so a linear mode passes
        // each coordinate through until setPlane is called.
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
    // qv_apply leaves this object's address in the graphics state, so it has to be withdrawn
    // before the memory goes.
    _ztStateForgetAttr(this);
}

// Reports a coordinate outside 0-3 with `message` (a format taking it).
bool ztTexGen::badCoord(const char *message, int coord) const
{
    // Callers must return on true, because they use coord as an array index straight afterwards.
    if (coord >= 0 && coord <= 3)
        return false;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, message, coord);
    return true;
}

// Rebuilds the eye-linear flag from all four coordinates, because another one may still need it
// when this one changes. A disabled coordinate does not count, even though its mode is kept.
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
        // OpenGL refuses sphere mapping of R and Q: the apply sends nothing
        // for it.
        if (m == GL_SPHERE_MAP && coord > 1)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexGen::setMode() - sphere mapping is for texture coordinates 0 and 1 "
                     "only, not %d.",
                     coord);
        mode[coord] = m;
        enabled[coord] = 1;
        changeCount++;
    } else {
        // The mode stays stored, and changeCount need not move: qv_apply sends the enables outside
        // its change test.
        enabled[coord] = 0;
    }
    updateFlags();
}

// Gives 0 for a disabled coordinate and -1 for a bad one. qv_getMode instead gives the stored mode
// whether or not it is enabled, and stays silent on a bad coordinate.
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
    // Bit i stands for coordinate i: with S and R enabled the result is 1 + 4 = 5.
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
    // Each output pointer may be NULL when the caller does not want that value.
    float *out[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = plane[coord][i];
}

void ztTexGen::setPoint(int coord, float x, float y, float z, float dx, float dy, float dz)
{
    if (badCoord("ztTexGen::setPoint() - Bad texture coordinate %d. Must be in range 0-3.", coord))
        return;
    // Two homogeneous four-vectors, the point and then the direction, laid out as qv_apply passes
    // them to glTexGenfv.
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
    // Only a result of 2 means the members are still to be copied; other results go straight back
    // to the caller.
    if (c != 2)
        return c;
    const ztTexGen *s = (const ztTexGen *)src;
    // Makes the next apply treat this generator as changed, even if it is the one in force.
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

// ---------------------------------------------------------------- apply

// With a display list open: DL_APPLYTGEN (one cell, this generator), or
// the shadow's ORFLAG form when the list already holds it; replay calls
// qv_apply.
void ztTexGen::apply()
{
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_TEXGEN), this);
    else
        qv_apply();
}

namespace {

// Parameters of the point and line generation modes.
const GLenum kEyeLine = 0x81F6, kObjectLine = 0x81F7;

// The eye-coordinate modes give their plane or line under an identity
// model-view: pushed once per apply, popped before an ordinary eye-linear
// coordinate and at the end. On a full stack nothing can be pushed: the
// matrix on top is kept aside and loaded back instead.
struct IdentityModelView {
    bool pushed = false, saved = false;
    GLfloat top[16];
    void push()
    {
        if (pushed)
            return;
        glMatrixMode(GL_MODELVIEW);
        GLint depth = 0, max = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &max);
        // glPushMatrix on a full stack fails and leaves the depth as it was, so a later
        // glPopMatrix would remove somebody else's matrix. With depth 32 of 32 the top is saved
        // instead.
        saved = depth >= max;
        if (saved)
            glGetFloatv(GL_MODELVIEW_MATRIX, top);
        else
            glPushMatrix();
        glLoadIdentity();
        pushed = true;
    }
    void pop()
    {
        if (!pushed)
            return;
        glMatrixMode(GL_MODELVIEW);
        if (saved)
            glLoadMatrixf(top);
        else
            glPopMatrix();
        // Lets a later coordinate push again: with S and R in identity modes and T eye-linear, the
        // sequence is push, pop, push, and the last pop follows the loop.
        pushed = false;
    }
};

bool pointLineTexGen() { return (_ztGetGfxType() & QV_GFXF_POINT_LINE_TEXGEN) != 0; }

} // namespace

void ztTexGen::qv_apply()
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    qvCountCall(QV_STAT_TEXGENS);
    if (!qvBegin(ZTSTATE_TEXGEN))
        return;
    static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                      GL_TEXTURE_GEN_Q};
    // The check stands left of qvForcing so that it also runs on forced applies.
    bool dirty = _ztDirtCheck(glId, changeCount) || qvForcing;
    if (dirty || g->texGen != this || (flags & ZTTG_FLAG_EYE_LINEAR)) {
        // What OpenGL holds: the generator in force, unless it changed
        // since it was sent.
        const ztTexGen *prev = qvSentAttr<ztTexGen>(g->texGen);
        IdentityModelView ident;
        bool lines = pointLineTexGen();
        for (int i = 0; i < 4; i++) {
            GLenum c = coords[i];
            // A NULL prev means the state OpenGL holds is unknown, so nothing can be skipped.
            bool same = !dirty && prev != NULL && prev->mode[i] == mode[i] &&
                        memcmp(prev->plane[i], plane[i], sizeof plane[i]) == 0;
            switch (mode[i]) {
            case ZTTG_EYE_LINE_IDENT:
                // Without point and line generation nothing is sent.
                if (same || !lines)
                    break;
                ident.push();
                glTexGeni(c, GL_TEXTURE_GEN_MODE, ZTTG_EYE_DISTANCE_TO_LINE);
                glTexGenfv(c, kEyeLine, point[i]);
                break;
            case ZTTG_EYE_PLANE_IDENT:
                if (same)
                    break;
                ident.push();
                glTexGenfv(c, GL_EYE_PLANE, plane[i]);
                glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                break;
            case GL_EYE_LINEAR:
                // The plane must meet the caller's model-view matrix, not the identity an earlier
                // coordinate may have pushed. There is no test of same, since an equal plane under
                // a moved matrix gives other coordinates.
                ident.pop();
                glTexGenfv(c, GL_EYE_PLANE, plane[i]);
                glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                break;
            case GL_OBJECT_LINEAR:
                if (same)
                    break;
                glTexGenfv(c, GL_OBJECT_PLANE, plane[i]);
                glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
                break;
            case GL_SPHERE_MAP:
                if (i > 1) // R and Q have no sphere mapping
                    break;
                // Sphere mapping uses no plane, so a different plane alone is no reason to send.
                if (dirty || prev == NULL || prev->mode[i] != mode[i])
                    glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
                break;
            case ZTTG_EYE_DISTANCE_TO_LINE:
                if (!lines)
                    break;
                ident.pop();
                glTexGeni(c, GL_TEXTURE_GEN_MODE, ZTTG_EYE_DISTANCE_TO_LINE);
                glTexGenfv(c, kEyeLine, point[i]);
                break;
            case ZTTG_OBJECT_DISTANCE_TO_LINE:
                if (same || !lines)
                    break;
                glTexGeni(c, GL_TEXTURE_GEN_MODE, ZTTG_OBJECT_DISTANCE_TO_LINE);
                glTexGenfv(c, kObjectLine, point[i]);
                break;
            default:
                break;
            }
        }
        // Gives the caller's matrix back when the last pushed coordinate had no eye-linear one
        // after it.
        ident.pop();
        qvCountChange(QV_STAT_TEXGENS);
    }
    // Runs even when nothing above was sent; with enTexGen off the enables are left untouched.
    if (g->enTexGen)
        for (int i = 0; i < 4; i++) {
            if (enabled[i])
                glEnable(enables[i]);
            else
                glDisable(enables[i]);
        }
    g->texGen = this;
}

// Sprites: their modes and axis, begin and end (which switch the general
// draw routine in and out), the position, precomputed rotations, and the
// turn of each set drawn: on the processor into two scratch arrays, or
// under a pushed model-view matrix. Also the display-list handlers of the
// sprite tokens.
#include <ztSprite.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztTolerance.h>

#include "geoset/dlhandlers.h"
#include "geoset/drawindex.h"
#include "runtime/classes.h"
#include "state/hooks.h"
#include "state/xformops.h"

#include <GL/gl.h>
#include <float.h>
#include <math.h>
#include <string.h>

static_assert(sizeof(_ztBackDoorSpriteSinCos) == 20, "five floats");
static_assert(sizeof(_ztBackDoorSpriteMat) == 76, "nineteen floats");

ztSprite *_ztCurSprite = NULL;
void *_ztCurBackDoorSprite = NULL;
float _ztSpritePos[3] = {0.0f, 0.0f, 0.0f};
void *_ztSpriteCoords = NULL;
void *_ztSpriteNorms = NULL;

ztType *ztSprite::classType = NULL;

void ztSprite::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_SPRITE);
}

QV_CLASS_INIT(QV_CLASS_SPRITE, ztSprite::init)

namespace {

// The kind of the precomputed record in use: it is read only as what it
// was made as.
enum BackDoorKind { BD_NONE, BD_SINCOS, BD_MAT };
BackDoorKind backDoorKind = BD_NONE;

// A matrix is pushed for the current sprite.
bool needPop = false;

// The processor path's arrays (heap), and their sizes in bytes.
float *scratchCoords = NULL, *scratchNorms = NULL;
size_t scratchCoordBytes = 0, scratchNormBytes = 0;

// sqrt((i + 0.5) / 1024): |a| / r of a squared share i / 1024.
const float *sqrtTable()
{
    static float table[1024];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < 1024; i++)
            table[i] = sqrtf((i + 0.5f) / 1024.0f);
        built = true;
    }
    return table;
}

// The table's |a| / sqrt(a^2 + b^2), with k = 1023 / (a^2 + b^2).
float tableValue(float a2, float k)
{
    // a2 * k lies in 0..1023 but for rounding (and NaN from a hostile
    // eye, which reads entry 0).
    const float x = a2 * k;
    const int i = x >= 1023.0f ? 1023 : (x > 0.0f ? (int)x : 0);
    return sqrtTable()[i & 1023];
}

float shareScale(float a2, float b2)
{
    const float sum = a2 + b2;
    return sum > 0.0f ? 1023.0f / sum : 0.0f;
}

// Grows a scratch array to at least `bytes`; false when it cannot be had.
bool grow(float *&array, size_t &have, size_t bytes)
{
    if (bytes == 0)
        return true;
    if (bytes > ZT_MEMORY_MAX_SIZE)
        return false;
    if (bytes <= have && array != NULL)
        return true;
    void *p = array ? ztMemory::realloc(array, (unsigned int)bytes)
                    : ztMemory::malloc((unsigned int)bytes);
    if (p == NULL)
        return false;
    array = static_cast<float *>(p);
    have = bytes;
    return true;
}

// One attribute of a set as the processor path reads it: the entries its
// binding uses, in order or through the index list.
struct Entries {
    const float *list = NULL;
    const unsigned short *index = NULL;
    int count = 0;
    size_t slots = 0; // entries the scratch array holds
};

Entries entriesOf(const ztGeoSet *gs, int attr, const unsigned short *index)
{
    Entries e;
    e.list = static_cast<const float *>(gs->qv_getList(attr));
    if (e.list == NULL)
        return e;
    int lo = 0, hi = -1;
    e.count = gs->getAttrRange(attr, &lo, &hi);
    if (gs->qv_isIndexed() && index != NULL) {
        // Written where it is read: up to the highest index.
        e.index = index;
        e.slots = e.count > 0 ? (size_t)hi + 1 : 0;
    } else {
        e.slots = (size_t)e.count;
    }
    return e;
}

// The entries through m (points with the translation, or vectors).
void transformEntries(const Entries &e, float *out, const ztMatrix &m, bool points)
{
    for (int i = 0; i < e.count; i++) {
        const size_t at = 3 * (size_t)(e.index ? e.index[i] : i);
        ztVec3 v(e.list[at], e.list[at + 1], e.list[at + 2]);
        if (points)
            v.xformPt(v, m);
        else
            v.xformVec(v, m);
        out[at] = v[0];
        out[at + 1] = v[1];
        out[at + 2] = v[2];
    }
}

void setRow4(ztMatrix &m, int r, float a, float b, float c, float d)
{
    m.mat[r][0] = a;
    m.mat[r][1] = b;
    m.mat[r][2] = c;
    m.mat[r][3] = d;
}

// The turn about an axis as a matrix, from its sine and cosine, with the
// position in row 3 (rows: the images of the model axes).
ztMatrix axisMatrix(int kind, float s, float c, const float *p)
{
    ztMatrix m;
    m.makeIdent();
    switch (kind) {
    case ZTSPRITE_AXIS_X:
        setRow4(m, 0, 0.0f, s, -c, 0.0f);
        setRow4(m, 1, 0.0f, c, s, 0.0f);
        setRow4(m, 2, 1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case ZTSPRITE_AXIS_Y:
        setRow4(m, 0, c, 0.0f, -s, 0.0f);
        setRow4(m, 1, -s, 0.0f, -c, 0.0f);
        setRow4(m, 2, 0.0f, 1.0f, 0.0f, 0.0f);
        break;
    default:
        setRow4(m, 0, c, s, 0.0f, 0.0f);
        setRow4(m, 1, -s, c, 0.0f, 0.0f);
        break;
    }
    setRow4(m, 3, p[0], p[1], p[2], 1.0f);
    return m;
}

ztVec3 rowOf(const ztMatrix &m, int r) { return ztVec3(m.mat[r][0], m.mat[r][1], m.mat[r][2]); }

void setRow3(ztMatrix &m, int r, const ztVec3 &v) { setRow4(m, r, v[0], v[1], v[2], 0.0f); }

// Makes a record current, read as `kind`.
void useBackDoor(ztSprite *sprite, void *rec, BackDoorKind kind)
{
    _ztCurBackDoorSprite = rec;
    backDoorKind = rec ? kind : BD_NONE;
    _ztCurSprite = sprite;
}

} // namespace

/* ---------------- construction ---------------- */

ztSprite::ztSprite()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    threshold = 10;
    rotation = 0;
    reserved = 0;
    flags = ZTSPRITE_AXIS_Z;
    axisMat = NULL;
    axis[0] = axis[1] = 0.0f;
    axis[2] = 1.0f;
    setMode(ZTSPRITE_ROTATION, ZTSPRITE_ABOUT_AXIS);
    setAxis(0.0f, 0.0f, 1.0f);
}

ztSprite::~ztSprite()
{
    if (_ztCurSprite == this)
        qv_end();
    ztMemory::free(axisMat);
    axisMat = NULL;
}

/* ---------------- modes and axis ---------------- */

void ztSprite::qv_updateNeedMatrix()
{
    if (rotation != ZTSPRITE_ABOUT_AXIS || (flags & ZTSPRITE_AXIS_MASK) == ZTSPRITE_AXIS_OTHER)
        flags |= ZTSPRITE_NEED_MATRIX;
    else
        flags &= ~ZTSPRITE_NEED_MATRIX;
}

void ztSprite::setMode(int token, int value)
{
    switch (token) {
    case ZTSPRITE_ROTATION:
        if (value < ZTSPRITE_ABOUT_AXIS || value > ZTSPRITE_FACE_AXIS_UP) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSprite::setMode() Invalid rotation %d.",
                     value);
            return;
        }
        rotation = (unsigned char)value;
        qv_updateNeedMatrix();
        break;
    case ZTSPRITE_CPU_LIMIT:
        threshold = value;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSprite::setMode() Invalid mode %d.", token);
        break;
    }
}

int ztSprite::getMode(int token) const
{
    switch (token) {
    case ZTSPRITE_ROTATION: return rotation;
    case ZTSPRITE_CPU_LIMIT: return threshold;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSprite::getMode() Invalid mode %d.", token);
        return -1;
    }
}

void ztSprite::setAxis(float x, float y, float z)
{
    // An axis too short (or too long) to normalise has no direction.
    const float length = ztVec3(x, y, z).length();
    if (!(length >= ztEta && length <= FLT_MAX)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztSprite::setAxis() Bad axis %f %f %f\n", x, y, z);
        return;
    }
    unsigned short kind;
    if (x == 1.0f && y == 0.0f && z == 0.0f) {
        kind = ZTSPRITE_AXIS_X;
    } else if (x == 0.0f && y == 1.0f && z == 0.0f) {
        kind = ZTSPRITE_AXIS_Y;
    } else if (x == 0.0f && y == 0.0f && z == 1.0f) {
        kind = ZTSPRITE_AXIS_Z;
    } else {
        kind = ZTSPRITE_AXIS_OTHER;
        ztVec3 a(x, y, z);
        a.normalize();
        x = a[0];
        y = a[1];
        z = a[2];
        if (axisMat == NULL)
            axisMat = static_cast<ztMatrix *>(ztMemory::malloc(sizeof(ztMatrix), getArena()));
        if (axisMat)
            axisMat->makeVecRotVec(ztVec3(0.0f, 0.0f, 1.0f), a);
    }
    axis[0] = x;
    axis[1] = y;
    axis[2] = z;
    flags = (unsigned short)((flags & ~ZTSPRITE_AXIS_MASK) | kind);
    qv_updateNeedMatrix();
}

void ztSprite::getAxis(float *x, float *y, float *z) const
{
    if (x)
        *x = axis[0];
    if (y)
        *y = axis[1];
    if (z)
        *z = axis[2];
}

/* ---------------- begin, end, position: recorded or now ---------------- */

void ztSprite::begin()
{
    if (ztDispList *dl = ztCurDList)
        dl->qv_recordPointer(DL_BEGINSPRITE, this);
    else
        qv_begin();
}

void ztSprite::end()
{
    if (ztDispList *dl = ztCurDList)
        dl->qv_recordOp(DL_ENDSPRITE);
    else
        qv_end();
}

void ztSprite::position(float x, float y, float z)
{
    if (ztDispList *dl = ztCurDList) {
        dl->qv_cmd(DL_SPRITETRANS);
        dl->qv_appendF32(x);
        dl->qv_appendF32(y);
        dl->qv_appendF32(z);
        dl->qv_endCmd();
    } else {
        qv_position(x, y, z);
    }
}

namespace {

// The back-door token: the sprite, then the record as list data.
void recordBackDoor(ztDispList *dl, int op, ztSprite *sprite, const void *rec, int bytes)
{
    dl->qv_cmd(op);
    dl->qv_appendPointer(sprite);
    dl->qv_appendData(bytes, rec, 2);
    dl->qv_endCmd();
}

} // namespace

void ztSprite::qv_doBackDoor(_ztBackDoorSpriteSinCos *rec)
{
    if (ztDispList *dl = ztCurDList)
        recordBackDoor(dl, DL_BEGINSPRITE_SINCOS, this, rec, (int)sizeof *rec);
    else
        useBackDoor(this, rec, BD_SINCOS);
}

void ztSprite::qv_doBackDoor(_ztBackDoorSpriteMat *rec)
{
    if (ztDispList *dl = ztCurDList)
        recordBackDoor(dl, DL_BEGINSPRITE_MAT, this, rec, (int)sizeof *rec);
    else
        useBackDoor(this, rec, BD_MAT);
}

void ztSprite::qv_doBackDoor(void *rec) { useBackDoor(this, rec, qv_needMatrix() ? BD_MAT : BD_SINCOS); }

/* ---------------- the draw side ---------------- */

void ztSprite::qv_begin()
{
    if (_ztCurSprite != NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztBeginSprite() Nested ztBeginSprite()s  not allowed: %p and %p\n",
                 (void *)_ztCurSprite, (void *)this);
    _ztCurSprite = this;
    ztGeoSet::qv_enableDrawMode(QV_MODE_SPRITE);
}

void ztSprite::qv_end()
{
    _ztCurSprite = NULL;
    _ztCurBackDoorSprite = NULL;
    backDoorKind = BD_NONE;
    if (needPop)
        qv_pop();
    ztGeoSet::qv_disableDrawMode(QV_MODE_SPRITE);
}

void ztSprite::qv_position(float x, float y, float z)
{
    ztSprite *sprite = _ztCurSprite;
    if (sprite == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztSprite::position() No current sprite: the position is outside "
                 "ztBeginSprite() and ztEndSprite().");
        return;
    }
    _ztSpritePos[0] = x;
    _ztSpritePos[1] = y;
    _ztSpritePos[2] = z;
    if (sprite->threshold <= 0)
        sprite->qv_transform(NULL);
}

void ztSprite::qv_push(const ztMatrix &m)
{
    if (needPop)
        qv_pop();
    glPushMatrix();
    glMultMatrixf(&m.mat[0][0]);
    needPop = true;
    qv::matrixChanged(QV_STAT_MPUSH);
}

void ztSprite::qv_pop()
{
    needPop = false;
    glPopMatrix();
    qv::matrixChanged(QV_STAT_MPOP);
}

void ztSprite::qv_transform(ztGeoSet *gs)
{
    // The path: small sets on the processor. A packed set keeps its
    // coordinates in its packed array, so it is always turned by matrix.
    bool cpu = false;
    Entries coords, norms;
    if (gs) {
        if (gs->flags & ZTGS_F_COUNTS_DIRTY)
            gs->qv_computeCounts();
        _ztSpriteCoords = gs->qv_getList(ZTGS_COORD3);
        _ztSpriteNorms = gs->qv_getList(ZTGS_NORMAL3);
        if (gs->numVerts < threshold && !(gs->flags & ZTGS_F_PACKED)) {
            coords = entriesOf(gs, ZTGS_COORD3, gs->coordIndex);
            if (gs->getAttrBind(ZTGS_NORMAL3) != ZTGS_OFF)
                norms = entriesOf(gs, ZTGS_NORMAL3, gs->normalIndex);
            cpu = grow(scratchCoords, scratchCoordBytes, coords.slots * 12) &&
                  grow(scratchNorms, scratchNormBytes, norms.slots * 12);
        }
    }

    // The rotation: the precomputed record, else computed now.
    ztMatrix m;
    bool precomputed = false;
    if (flags & ZTSPRITE_NEED_MATRIX) {
        _ztBackDoorSpriteMat rec;
        if (_ztCurBackDoorSprite && backDoorKind == BD_MAT) {
            precomputed = true;
            memcpy(&rec, _ztCurBackDoorSprite, sizeof rec);
        } else {
            memcpy(rec.pos, _ztSpritePos, sizeof rec.pos);
            rec.mat.makeIdent();
            const bool viewerUp = rotation == ZTSPRITE_FACE_VIEWER_UP;
            _ztEvalModelView(viewerUp ? (ZT_MV_INV_MODEL | ZT_MV_FULL_INV | ZT_MV_EYE_POINT)
                                      : (ZT_MV_INV_MODEL | ZT_MV_EYE_POINT));
            qv_computeRot(&rec, _ztInvViewPoint, _ztInvModelMat_,
                          viewerUp ? _ztFullInvMat_ : _ztInvModelMat_);
        }
        m = rec.mat;
        setRow4(m, 3, rec.pos[0], rec.pos[1], rec.pos[2], 1.0f);
    } else {
        _ztBackDoorSpriteSinCos rec;
        if (_ztCurBackDoorSprite && backDoorKind == BD_SINCOS) {
            precomputed = true;
            memcpy(&rec, _ztCurBackDoorSprite, sizeof rec);
        } else {
            memcpy(rec.pos, _ztSpritePos, sizeof rec.pos);
            _ztEvalModelView(ZT_MV_EYE_POINT);
            qv_computeRot(&rec, _ztInvViewPoint);
        }
        m = axisMatrix(flags & ZTSPRITE_AXIS_MASK, rec.sine, rec.cosine, rec.pos);
    }

    if (cpu) {
        if (needPop)
            qv_pop();
        transformEntries(coords, scratchCoords, m, true);
        transformEntries(norms, scratchNorms, m, false);
        _ztSpriteCoords = coords.list ? scratchCoords : NULL;
        _ztSpriteNorms = norms.list ? scratchNorms : NULL;
    } else if (gs == NULL || threshold > 0 || precomputed || !needPop) {
        // At a limit of 0 or below, position() pushed the turn of its
        // position already; a precomputed record (a billboard's, one per
        // set) or a set drawn with no turn pushed yet is pushed here.
        qv_push(m);
    }
}

void ztSprite::qv_computeRot(_ztBackDoorSpriteSinCos *rec, const float eye[3]) const
{
    const float dx = eye[0] - rec->pos[0], dy = eye[1] - rec->pos[1],
                dz = eye[2] - rec->pos[2];
    float s = 0.0f, c = 1.0f, k;
    switch (flags & ZTSPRITE_AXIS_MASK) {
    case ZTSPRITE_AXIS_X:
        k = shareScale(dz * dz, dy * dy);
        s = tableValue(dz * dz, k);
        c = tableValue(dy * dy, k);
        if (dz > 0.0f)
            s = -s;
        if (dy > 0.0f)
            c = -c;
        break;
    case ZTSPRITE_AXIS_Y:
        k = shareScale(dx * dx, dz * dz);
        s = tableValue(dx * dx, k);
        c = tableValue(dz * dz, k);
        if (dx < 0.0f)
            s = -s;
        if (dz < 0.0f)
            c = -c;
        break;
    case ZTSPRITE_AXIS_Z:
        k = shareScale(dx * dx, dy * dy);
        s = tableValue(dx * dx, k);
        c = tableValue(dy * dy, k);
        if (dx < 0.0f)
            s = -s;
        if (dy > 0.0f)
            c = -c;
        break;
    default:
        break;
    }
    rec->sine = s;
    rec->cosine = c;
}

void ztSprite::qv_computeRot(_ztBackDoorSpriteMat *rec, const float eye[3],
                             const ztMatrix &invModel, const ztMatrix &viewerFrame) const
{
    const ztVec3 pos(rec->pos[0], rec->pos[1], rec->pos[2]);
    const ztVec3 e(eye[0], eye[1], eye[2]);
    const int kind = flags & ZTSPRITE_AXIS_MASK;
    ztMatrix &r = rec->mat;
    if (rotation == ZTSPRITE_ABOUT_AXIS) {
        if (axisMat == NULL)
            return;
        const ztMatrix &a = *axisMat;
        const ztVec3 d = e - pos;
        const float g = d.dot(rowOf(a, 0)), h = d.dot(rowOf(a, 1));
        const float k = shareScale(g * g, h * h);
        float s = tableValue(g * g, k), t = tableValue(h * h, k);
        if (g < 0.0f)
            s = -s;
        if (h > 0.0f)
            t = -t;
        const float u = axis[0], v = axis[1], w = axis[2], o = 1.0f - t;
        const float turn[3][3] = {
            {t + u * u * o, o * u * v + s * w, o * u * w - s * v},
            {o * u * v - s * w, t + v * v * o, o * v * w + s * u},
            {o * u * w + s * v, o * v * w - s * u, t + w * w * o},
        };
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                r.mat[i][j] = a.mat[i][0] * turn[0][j] + a.mat[i][1] * turn[1][j] +
                              a.mat[i][2] * turn[2][j];
            r.mat[i][3] = 0.0f;
        }
        return;
    }
    ztVec3 forward = pos - e;
    if (!(forward.normalize() >= ztEta)) {
        // The eye at the position: no direction to turn to.
        for (int i = 0; i < 3; i++)
            setRow4(r, i, i == 0, i == 1, i == 2, 0.0f);
        return;
    }
    ztVec3 up;
    if (rotation == ZTSPRITE_FACE_VIEWER_UP) {
        up = rowOf(viewerFrame, 2);
    } else {
        const int f = kind == ZTSPRITE_AXIS_X ? 0 : (kind == ZTSPRITE_AXIS_Y ? 1 : 2);
        if (_ztModelMatType != 0) {
            up = rowOf(invModel, f);
        } else {
            up.set(0.0f, 0.0f, 0.0f);
            up[f] = 1.0f;
        }
    }
    ztVec3 across = up - forward * up.dot(forward);
    if (!(across.length() > 1e-6f * up.length())) {
        // The eye on the line of the up direction: any up across the line
        // of sight, from the axis the line of sight is least along.
        int least = 0;
        for (int k = 1; k < 3; k++)
            if (fabsf(forward[k]) < fabsf(forward[least]))
                least = k;
        up.set(0.0f, 0.0f, 0.0f);
        up[least] = 1.0f;
        across = up - forward * up.dot(forward);
    }
    up = across;
    up.normalize();
    ztVec3 right;
    right.cross(forward, up);
    setRow3(r, 0, right);
    setRow3(r, 1, forward);
    setRow3(r, 2, up);
}

/* ---------------- compare, copy, print ---------------- */

int ztSprite::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztSprite *o = static_cast<const ztSprite *>(other);
    if (rotation != o->rotation)
        return rotation < o->rotation ? -1 : 1;
    for (int i = 0; i < 3; i++)
        if (axis[i] != o->axis[i])
            return axis[i] < o->axis[i] ? -1 : 1;
    return 0;
}

int ztSprite::copy(const ztMemory *src)
{
    // No shortcut for equal sprites: compare leaves the threshold out.
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    const ztSprite *s = static_cast<const ztSprite *>(src);
    rotation = s->rotation;
    reserved = s->reserved;
    flags = s->flags;
    threshold = s->threshold;
    if (s->axisMat) {
        if (axisMat == NULL)
            axisMat = static_cast<ztMatrix *>(ztMemory::malloc(sizeof(ztMatrix), getArena()));
        if (axisMat)
            *axisMat = *s->axisMat;
    } else {
        ztMemory::free(axisMat);
        axisMat = NULL;
    }
    memcpy(axis, s->axis, sizeof axis);
    return 1;
}

int ztSprite::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    fprintf(f ? f : stderr, "%sztSprite: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

/* ---------------- display-list handlers ---------------- */

namespace {

// A recorded back door: the sprite, n, then n cells holding the record
// (stepped over when they cannot hold a record of that kind).
int replayBackDoor(const DLElt *a, BackDoorKind kind, size_t bytes)
{
    const int n = _qvDLDataCells(a, kind == BD_MAT ? DL_BEGINSPRITE_MAT : DL_BEGINSPRITE_SINCOS);
    if (n < 0)
        return -1;
    ztSprite *sprite = (ztSprite *)a[0].p;
    if (sprite && (size_t)n * sizeof(DLElt) >= bytes)
        useBackDoor(sprite, (void *)&a[2], kind);
    return n + 2;
}

void beginSprite(ztSprite *sprite)
{
    if (sprite)
        sprite->qv_begin();
}

} // namespace

ZTDL_HANDLER(BEGINSPRITE, beginSprite((ztSprite *)a[0].p))
ZTDL_HANDLER(ENDSPRITE, ztSprite::qv_end())
ZTDL_HANDLER(SPRITETRANS, ztSprite::qv_position(a[0].f, a[1].f, a[2].f))

int ztDispList::qv_caseDL_BEGINSPRITE_SINCOS(const DLElt *a)
{
    return replayBackDoor(a, BD_SINCOS, sizeof(_ztBackDoorSpriteSinCos));
}

int ztDispList::qv_caseDL_BEGINSPRITE_MAT(const DLElt *a)
{
    return replayBackDoor(a, BD_MAT, sizeof(_ztBackDoorSpriteMat));
}

// The records handed to the node callback: the file's data that has no
// place in the scene graph (distances as stored, DOF limits, masks, text,
// sound, eyepoints, header), copied out of the converted records.
#include "hier.h"

#include <ztFilePath.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <math.h>
#include <string.h>

// The callback receives these records as plain memory, so their sizes are fixed at compile time;
// adding or reordering fields in a way that changes a size stops the build here.
static_assert(sizeof(fltDOFCb) == 288, "DOF record");
static_assert(sizeof(fltTextCb) == 216, "text record");
static_assert(sizeof(fltClipCb) == 168, "clip record");
static_assert(sizeof(fltSoundCb) == 320, "sound record");
static_assert(sizeof(fltEyepointCb) == 2320, "eyepoint record");
static_assert(sizeof(fltHeaderCb) == 208, "header record");
static_assert(sizeof(fltLightSourceCb) == sizeof(vkLightSrcCb), "light record");

namespace {

// The block is zeroed, and the routines below rely on that: whatever they do not set reads as 0 or
// NULL. A larger size than the type's own leaves room for a trailing array, as in the switch
// record.
template <class T> T *newCb(size_t bytes = sizeof(T))
{
    return static_cast<T *>(ztCalloc(1, (unsigned)bytes, Arena));
}

// A double truncated towards zero into an int32 (saturating; NaN is 0).
int32_t truncInt(double d)
{
    // NaN is the one value that does not equal itself.
    if (!(d == d))
        return 0;
    // Converting a double outside the int32 range is undefined in C++, so the limits are tested
    // before the cast: 3e9 gives INT32_MAX.
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)d;
}

// Reads a field of opcode 13 (int32 or float) or 14 (double).
struct DofReader {
    // A reference, so the reader must not outlive the record it was made from.
    const fltRecord &r;
    bool dbl;
    float num(int off14, int off13, bool intField) const
    {
        if (dbl)
            return (float)r.get<double>(off14, 0.0);
        // In opcode 13 the translations are whole numbers and the angles and scales are floats;
        // intField says which one is at the offset.
        return intField ? (float)r.get<int32_t>(off13, 0) : r.get<float>(off13, 0.0f);
    }
    // Minimum, current and maximum.
    void triple(float *out, const int *o14, const int *o13, bool intField, double scale) const
    {
        for (int i = 0; i < 3; i++)
            out[i] = (float)(num(o14[i], o13[i], intField) * scale);
    }
    void point(double *out, int off14, int off13, double unit) const
    {
        for (int i = 0; i < 3; i++)
            out[i] = (dbl ? r.get<double>(off14 + 8 * i, 0.0)
                          : (double)r.get<int32_t>(off13 + 4 * i, 0)) *
                     unit;
    }
};

void identity(float *m)
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Returns the length from before the scaling. A zero vector is left as it is, which lets
// frameMatrices recognise points that do not span a plane.
double norm(double *v)
{
    const double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0)
        for (int i = 0; i < 3; i++)
            v[i] /= l;
    return l;
}

void cross(double *out, const double *a, const double *b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The DOF frame's changes of frame: out maps the frame (origin, x towards
// xPoint, the plane point in the xy plane) into the parent, in back. A
// frame whose points do not span a plane keeps the parent's axes.
void frameMatrices(const double *o, const double *xp, const double *pp, float *in, float *out)
{
    double x[3], v[3], y[3], z[3];
    for (int i = 0; i < 3; i++) {
        x[i] = xp[i] - o[i];
        v[i] = pp[i] - o[i];
    }
    // The plane point need not lie at a right angle to x, since y is computed again below from z
    // and x. With the origin at 0, an x point of (2, 0, 0) and a plane point of (1, 3, 0), z is
    // (0, 0, 6) before scaling and y comes out as (0, 1, 0).
    cross(z, x, v);
    // If x has no length the second norm is skipped, which does no harm because both axes are then
    // replaced.
    if (norm(x) == 0.0 || norm(z) == 0.0) {
        x[0] = 1, x[1] = 0, x[2] = 0;
        z[0] = 0, z[1] = 0, z[2] = 1;
    }
    cross(y, z, x);
    const double *axes[3] = {x, y, z};
    identity(out);
    identity(in);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            // The axes are the rows of out and the columns of in. As they are perpendicular and of
            // unit length, this transpose undoes the rotation.
            out[4 * r + c] = (float)axes[r][c];
            in[4 * c + r] = (float)axes[r][c];
        }
    for (int c = 0; c < 3; c++) {
        out[12 + c] = (float)o[c];
        // The origin is expressed along the frame's axes and negated, so that in takes the origin
        // to 0. With the parent's axes and an origin of (5, 0, 0), out moves by 5 and in by -5.
        in[12 + c] = (float)-(o[0] * axes[c][0] + o[1] * axes[c][1] + o[2] * axes[c][2]);
    }
}

void copyMatrix(ztMatrix *m, const float *f) { memcpy(m->mat, f, sizeof m->mat); }

} // namespace

fltCommentCb *NewCOMMENTcb(const uint8_t *record)
{
    if (record == NULL)
        return NULL;
    const fltRecord r = fltRecord::at(record, 0);
    // The four bytes of opcode and length are not text. A 12-byte record gives a length of 8 and a
    // buffer of 9, because the closing NUL is not counted.
    const int n = r.length - 4;
    fltCommentCb *c = newCb<fltCommentCb>();
    if (c == NULL || n < 0)
        return c;
    c->length = (uint32_t)n;
    c->text = static_cast<char *>(ztMalloc((unsigned)n + 1, Arena));
    if (c->text != NULL) {
        memcpy(c->text, record + 4, (size_t)n);
        c->text[n] = '\0';
    }
    return c;
}

fltGroupCb *NewGROUPcb(const fltRecord &r, ztNode *scs)
{
    fltGroupCb *g = newCb<fltGroupCb>();
    if (g == NULL)
        return NULL;
    g->flags = r.get<int32_t>(16, 0);
    g->relPriority = r.get<int16_t>(12, 0);
    g->significance = r.get<int16_t>(24, 0);
    g->specialEffect1 = r.get<int16_t>(20, 0);
    g->specialEffect2 = r.get<int16_t>(22, 0);
    g->scs = scs;
    return g;
}

fltObjectCb *NewOBJcb(const fltRecord &r)
{
    fltObjectCb *o = newCb<fltObjectCb>();
    if (o == NULL)
        return NULL;
    o->flags = r.get<int32_t>(12, 0);
    o->relPriority = r.get<int16_t>(16, 0);
    o->transparency = r.get<int16_t>(18, 0);
    o->significance = r.get<int16_t>(24, 0);
    o->specialEffect1 = r.get<int16_t>(20, 0);
    o->specialEffect2 = r.get<int16_t>(22, 0);
    return o;
}

fltLODCb *NewLODcb(const fltRecord &r, double unit, ztNode *scs)
{
    fltLODCb *l = newCb<fltLODCb>();
    if (l == NULL)
        return NULL;
    // Opcode 73 stores distances and centre as doubles, the other form as int32, and the fields
    // after them shift accordingly.
    const bool dbl = r.opcode == 73;
    l->flags = r.get<int32_t>(dbl ? 36 : 24, 0);
    // Distances are kept as the file stores them, without the unit multiplier, and cut to whole
    // numbers: 1500.9 becomes 1500. The centre below is multiplied.
    l->switchIn = dbl ? truncInt(r.get<double>(16, 0.0)) : r.get<int32_t>(12, 0);
    l->switchOut = dbl ? truncInt(r.get<double>(24, 0.0)) : r.get<int32_t>(16, 0);
    l->specialEffect1 = r.get<int16_t>(dbl ? 32 : 20, 0);
    l->specialEffect2 = r.get<int16_t>(dbl ? 34 : 22, 0);
    for (int i = 0; i < 3; i++)
        l->center[i] = (float)((dbl ? r.get<double>(40 + 8 * i, 0.0)
                                    : (double)r.get<int32_t>(28 + 4 * i, 0)) *
                               unit);
    l->scs = scs;
    return l;
}

fltDOFCb *NewDOFcb(const fltRecord &r, double unit)
{
    fltDOFCb *d = newCb<fltDOFCb>();
    if (d == NULL)
        return NULL;
    const DofReader rd{r, r.opcode == 14};
    // Sources of {minimum, current, maximum} and of the increment, for
    // opcode 14 then 13.
    struct Field {
        // The file stores minimum, maximum, current, but the record wants the current value in the
        // middle. That is why the offsets are out of order, such as 152, 168, 160 for x.
        float *dst;
        int o14[3], o13[3];
        int inc14, inc13;
        float *inc;
        bool length, intField;
    } const fields[] = {
        {d->xTrans, {152, 168, 160}, {80, 88, 84}, 176, 92, &d->transIncr[0], true, true},
        {d->yTrans, {120, 136, 128}, {64, 72, 68}, 144, 76, &d->transIncr[1], true, true},
        {d->zTrans, {88, 104, 96}, {48, 56, 52}, 112, 60, &d->transIncr[2], true, true},
        {d->pitch, {184, 200, 192}, {96, 104, 100}, 208, 108, &d->rotIncr[0], false, false},
        {d->roll, {216, 232, 224}, {112, 120, 116}, 240, 124, &d->rotIncr[1], false, false},
        {d->yaw, {248, 264, 256}, {128, 136, 132}, 272, 140, &d->rotIncr[2], false, false},
        {d->xScale, {344, 360, 352}, {176, 184, 180}, 368, 188, &d->scaleIncr[0], false, false},
        {d->yScale, {312, 328, 320}, {160, 168, 164}, 336, 172, &d->scaleIncr[1], false, false},
        {d->zScale, {280, 296, 288}, {144, 152, 148}, 304, 156, &d->scaleIncr[2], false, false},
    };
    for (const Field &f : fields) {
        // Translations and their increments are lengths and take the unit multiplier; angles and
        // scale factors do not.
        const double s = f.length ? unit : 1.0;
        rd.triple(f.dst, f.o14, f.o13, f.intField, s);
        *f.inc = (float)(rd.num(f.inc14, f.inc13, f.intField) * s);
    }
    // Limit flags, numbered by the format from the most significant bit;
    // read only when the pass converted them.
    if (rd.dbl && r.length > 383) {
        // The top bit becomes bit 0 and so on downwards: 0x04000000 is the sixth from the top and
        // ends up as 0x20, the bit dofField tests for yaw. The ninth has no room in the first byte
        // and sets limitFlags[1]. Opcode 13 skips this block, so its flags stay 0 and dofSetup
        // applies no limits.
        const uint32_t flags = r.get<uint32_t>(376, 0);
        for (int b = 0; b < 8; b++)
            if (flags & (0x80000000u >> b))
                d->limitFlags[0] |= (uint8_t)(1u << b);
        if (flags & 0x00800000u)
            d->limitFlags[1] = 1;
    }
    // An origin x of -100000000 marks a record without a frame. The raw value is tested, before
    // the unit multiplier would change it. Both matrices are then identity and the origin stays 0.
    const bool put = rd.dbl ? r.get<double>(16, 0.0) != -100000000.0
                            : r.get<int32_t>(12, 0) != -100000000;
    if (!put) {
        identity(d->inMat);
        identity(d->outMat);
        return d;
    }
    double o[3], xp[3], pp[3];
    rd.point(o, 16, 12, unit);
    rd.point(xp, 40, 24, unit);
    rd.point(pp, 64, 36, unit);
    for (int i = 0; i < 3; i++)
        d->origin[i] = (float)o[i];
    frameMatrices(o, xp, pp, d->inMat, d->outMat);
    return d;
}

// Builds the matrix by placing each new factor in front of the earlier ones. A point therefore
// passes through them in the reverse of the code's order: into the frame by inMat, then scale,
// yaw, roll, pitch and translation, and back to the parent by outMat. Changing the order of the
// calls changes the motion.
void SetDOF_DCS(ztMatrix *m, const fltDOFCb *dof)
{
    ztMatrix t;
    m->makeTrans(dof->xTrans[1], dof->yTrans[1], dof->zTrans[1]);
    t.makeRot(dof->pitch[1], 1, 0, 0);
    m->preMult(t);
    t.makeRot(dof->roll[1], 0, 1, 0);
    m->preMult(t);
    t.makeRot(dof->yaw[1], 0, 0, 1);
    m->preMult(t);
    t.makeScale(dof->xScale[1], dof->yScale[1], dof->zScale[1]);
    m->preMult(t);
    copyMatrix(&t, dof->inMat);
    m->preMult(t);
    copyMatrix(&t, dof->outMat);
    m->postMult(t);
}

fltSwitchCb *NewSWITCHcb(const fltRecord &r, ztNode *scs)
{
    const int32_t m = r.get<int32_t>(20, 0), w = r.get<int32_t>(24, 0);
    // The pass checked that the w x m words lie inside the record.
    const long long words = (m > 0 && w > 0) ? (long long)m * w : 0;
    // The masks lie in the same block as the record's fixed part, so a single ztFree releases
    // both.
    fltSwitchCb *s = newCb<fltSwitchCb>(FLT_SWITCH_CB_BYTES(words));
    if (s == NULL)
        return NULL;
    s->wordsPerMask = w;
    s->numMasks = m;
    s->curMask = r.get<int32_t>(16, 0);
    s->scs = scs;
    for (long long i = 0; i < words; i++)
        s->masks[i] = r.get<uint32_t>(28 + 4 * (int)i, 0);
    return s;
}

fltTextCb *NewTEXTcb(const fltRecord &r)
{
    fltTextCb *t = newCb<fltTextCb>();
    if (t == NULL)
        return NULL;
    const int ints[5] = {28, 68, 72, 76, 88};
    for (int i = 0; i < 5; i++) {
        t->ints[i] = r.get<int32_t>(ints[i], 0);
        t->tail[i] = r.get<int32_t>(296 + 4 * i, 0);
    }
    for (int i = 0; i < 6; i++)
        t->doubles[i] = r.get<double>(128 + 8 * i, 0.0);
    // At most 119 characters, stopping at a NUL or the record's end.
    int i = 0;
    // The presence of each byte is checked before it is read. The zeroed record supplies the
    // closing NUL.
    for (; i < (int)sizeof t->text - 1 && r.has(176 + i, 1) && r.p[176 + i]; i++)
        t->text[i] = (char)r.p[176 + i];
    // The loop also stops at the full length when the text fits exactly, so the next byte decides:
    // 119 characters followed by a NUL are not reported as cut.
    if (i == (int)sizeof t->text - 1 && r.has(176 + i, 1) && r.p[176 + i])
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  text longer than %d characters cut", i);
    return t;
}

fltClipCb *NewCLIPPLANEcb(const fltRecord &r, double unit)
{
    fltClipCb *c = newCb<fltClipCb>();
    if (c == NULL)
        return NULL;
    for (int i = 0; i < 5; i++) {
        c->enabled[i] = r.get<uint8_t>(18 + i, 0);
        if (!c->enabled[i])
            continue;
        // The file groups the coefficients by kind, five at a time, not by plane: plane 1 takes
        // its four from offsets 128, 168, 208 and 248. Just the last is a distance and needs the
        // unit multiplier. Planes that are not enabled stay zero.
        c->planes[i][0] = r.get<double>(120 + 8 * i, 0.0);
        c->planes[i][1] = r.get<double>(160 + 8 * i, 0.0);
        c->planes[i][2] = r.get<double>(200 + 8 * i, 0.0);
        c->planes[i][3] = r.get<double>(240 + 8 * i, 0.0) * unit;
    }
    return c;
}

fltSoundCb *NewSOUNDcb(const fltRecord &r, VkFile *file)
{
    fltSoundCb *s = newCb<fltSoundCb>();
    if (s == NULL)
        return NULL;
    s->flags = (uint8_t)(r.get<uint32_t>(80, 0) & 0x3fu);
    s->priority = r.get<float>(68, 0.0f);
    const int32_t index = r.get<int32_t>(16, 0);
    // The record keeps 16 bits of the index, while the palette lookup below uses the full value.
    s->soundIndex = (int16_t)index;
    s->amplitude = r.get<float>(60, 0.0f);
    for (int i = 0; i < 3; i++) {
        s->direction[i] = r.get<float>(48 + 4 * i, 0.0f);
        s->offset[i] = r.get<double>(24 + 8 * i, 0.0) * file->unitMult;
    }
    s->width = r.get<float>(76, 0.0f);
    s->pitchBend = r.get<float>(64, 0.0f);
    s->falloff = r.get<float>(72, 0.0f);
    const char *name = fltGetSoundFile(file, index);
    // The path stays empty if the sound has no name, the file is not found, or the path with its
    // NUL does not fit. The buffer is read only after the search has succeeded.
    char found[ZT_FILEPATH_MAX + 2];
    if (name != NULL && vkFindNamedFile(name, vkPaletteFile(file, VK_OVERRIDE_SOUND), found, 4) &&
        strlen(found) < sizeof s->path)
        strcpy(s->path, found);
    return s;
}

fltEyepointCb *NewEYEcb(const fltRecord &r, double unit)
{
    // The pass leaves these records in file order.
    const bool dbl = r.opcode == 83;
    const int first = dbl ? 8 : 4, stride = dbl ? 272 : 256;
    // All ten eyepoints must be present, so a record needs at least 2728 bytes in the double form
    // and 2564 in the other.
    if (r.length < first + 10 * stride)
        return NULL;
    fltEyepointCb *e = newCb<fltEyepointCb>();
    if (e == NULL)
        return NULL;
    // Three doubles take 24 bytes where three int32 take 12. The yaw is thus at 12 from the
    // eyepoint's start in one form and at 24 in the other.
    const int shift = dbl ? 12 : 0; // fields after the centre sit this much further
    for (int k = 0; k < 10; k++) {
        fltEyepoint &p = e->eye[k];
        const int b = first + k * stride;
        for (int i = 0; i < 3; i++)
            p.rotCenter[i] = dbl ? r.getBE<double>(b + 8 * i, 0.0)
                                 : (double)r.getBE<int32_t>(b + 4 * i, 0);
        float *const floats[] = {&p.yaw, &p.pitch, &p.roll};
        for (int i = 0; i < 3; i++)
            *floats[i] = r.getBE<float>(b + shift + 12 + 4 * i, 0.0f);
        for (int i = 0; i < 16; i++) {
            p.rotMat[i] = r.getBE<float>(b + shift + 24 + 4 * i, 0.0f);
            p.flyMat[i] = r.getBE<float>(b + shift + 104 + 4 * i, 0.0f);
        }
        // These four floats lie between the two matrices: the first matrix fills 24 to 87, these
        // 88 to 103, and the second starts at 104.
        float *const view[] = {&p.fov, &p.scale, &p.nearClip, &p.farClip};
        for (int i = 0; i < 4; i++)
            *view[i] = r.getBE<float>(b + shift + 88 + 4 * i, 0.0f);
        float *const tail[] = {&p.eyePos[0], &p.eyePos[1], &p.eyePos[2], &p.flyYaw,
                               &p.flyPitch,  &p.eyeDir[0], &p.eyeDir[1], &p.eyeDir[2]};
        for (int i = 0; i < 8; i++)
            *tail[i] = r.getBE<float>(b + shift + 168 + 4 * i, 0.0f);
        p.words[0] = r.getBE<uint32_t>(b + shift + 200, 0);
        p.words[1] = r.getBE<uint32_t>(b + shift + 208, 0);
        // The rotation centre above is left as stored; the multiplier travels with each eyepoint
        // so that the receiver can apply it.
        p.unitMult = unit;
    }
    return e;
}

fltHeaderCb *NewHEADERcb(const fltRecord &r)
{
    fltHeaderCb *h = newCb<fltHeaderCb>();
    if (h == NULL)
        return NULL;
    h->formatRevision = r.get<int32_t>(12, 0);
    h->editRevision = r.get<int32_t>(16, 0);
    // The date is copied only if all 32 bytes are there; otherwise it stays empty.
    if (r.has(20, 32))
        memcpy(h->date, r.p + 20, sizeof h->date);
    h->flags = r.get<int32_t>(64, 0);
    h->unitMultiplier = r.get<int16_t>(60, 0);
    h->textureWhite = r.get<uint8_t>(63, 0);
    h->vertexUnits = r.get<uint8_t>(62, 0);
    h->word126 = r.get<int16_t>(126, 0);
    h->word128 = r.get<int16_t>(128, 0);
    const int rev = h->formatRevision;
    // The doubles beyond offset 131 stay in file order.
    for (int i = 0; i < 4; i++)
        h->origin[i] = r.getBE<double>((rev < 1420 ? 136 : 132) + 8 * i, 0.0);
    for (int i = 0; i < 13; i++)
        h->ints[i] = r.get<int32_t>(68 + 4 * i, 0);
    // Where each of the eight angles has its place among the 13 integers; the integers between, 6
    // to 10, are not angles.
    static const int slots[8] = {0, 1, 2, 3, 4, 5, 11, 12};
    // Revision 14 has the doubles too, but four bytes further on, which agrees with its origin
    // being read at 136 above.
    if (rev >= 1420 || rev == 14) {
        const int at = rev == 14 ? 192 : 188;
        for (int i = 0; i < 8; i++) {
            h->angles[i] = r.getBE<double>(at + 8 * i, 0.0);
            // A full turn is 1073741824 units, so 90 degrees gives 268435456. From 720 degrees on,
            // truncInt holds the result at its int32 limit.
            h->ints[slots[i]] = truncInt(h->angles[i] / 360.0 * 1073741824.0);
        }
    } else {
        // The reverse step for revisions without stored doubles: the factor is about 1 /
        // 1073741824, so 268435456 gives very nearly 90 degrees.
        for (int i = 0; i < 8; i++)
            h->angles[i] = (double)h->ints[slots[i]] * 9.313226e-10 * 360.0;
    }
    return h;
}

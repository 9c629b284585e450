// The calligraphic light-point pre-pass: a light-point set projected,
// culled, lit, placed in the board's coordinate window, merged, written
// into the channel's partition of board memory as one chunk of 16-byte
// point records and sent to the board; and the raster side of those
// points, replayed from the display list.
#include <ztCalligraphic.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztState.h>

#include "display/lpb.h"
#include "geoset/drawpaths.h"
#include "state/hooks.h"
#include "state/lpstate.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Bytes of a point record, of a chunk's header record and of the
// terminator that ends a chunk.
constexpr size_t recordBytes = 16;
constexpr size_t terminatorBytes = 8;
// Point slots are 16 bits in a record.
constexpr int lastSlot = 0xffff;
// Visible point indices are 16 bits.
constexpr int maxPoints = 0x10000;
// The capability that routes fragments to a raster-pass board, and the
// extension bit that says the GL has it.
constexpr GLenum calligraphicFragment = 0x8183;
constexpr int64_t calligraphicFragmentExt = 0x8000;

// Board X, Y and intensity of every point of the set in hand (indexed by
// point index), grown as sets need and never shrunk.
struct Scratch {
    uint16_t *x = nullptr;
    uint16_t *y = nullptr;
    float *intensity = nullptr;
    size_t size = 0;
};
Scratch scratch;

bool growScratch(size_t n)
{
    if (n <= scratch.size)
        return true;
    uint16_t *x = (uint16_t *)realloc(scratch.x, n * sizeof *x);
    if (x)
        scratch.x = x;
    uint16_t *y = (uint16_t *)realloc(scratch.y, n * sizeof *y);
    if (y)
        scratch.y = y;
    float *in = (float *)realloc(scratch.intensity, n * sizeof *in);
    if (in)
        scratch.intensity = in;
    if (!x || !y || !in)
        return false;
    scratch.size = n;
    return true;
}

// Truncated into a record's 16-bit word or byte (NaN gives 0).
uint16_t word16(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : (uint16_t)v;
}

uint16_t byte8(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : (uint16_t)v;
}

// An attribute of a point: the first element for an overall binding,
// else the point's own, through the set's index list when it has one.
struct PerPoint {
    const float *list;
    const unsigned short *index;
    int width;
    bool overall;
    const float *at(int i) const
    {
        const int k = overall ? 0 : i;
        return list + width * (index ? index[k] : k);
    }
};

PerPoint attribute(const ztGeoSet *gs, int attr, int width, const float *list,
                   const unsigned short *index)
{
    const int bind = gs->getAttrBind(attr);
    const bool indexed = gs->qv_isIndexed();
    if (bind == ZTGS_OFF || list == NULL || (indexed && index == NULL))
        return PerPoint{NULL, NULL, width, false};
    return PerPoint{list, indexed ? index : NULL, width, bind == ZTGS_OVERALL};
}

// The intensity of a round lobe about the normal for c, the cosine
// between the normal and the direction to the eye.
float roundLobe(const ztLPointState &s, float c)
{
    const float f = s.coneCos;
    float sign, t;
    if (c < 0.0f) {
        sign = -1.0f;
        t = s.backsideMode != 0 ? (c + f) / (f - 1.0f) : -1.0f;
    } else {
        sign = 1.0f;
        t = c < f ? -1.0f : (c - f) / (1.0f - f);
    }
    // At the lobe's axis, in front or behind, the full intensity with
    // the side's sign.
    if (t >= 1.0f)
        return sign;
    if (t >= 0.0f)
        return ((s.flags & ZTLPS_F_FALLOFF) ? powf(t, s.falloff) : t) * s.lobeRange * sign +
               s.ambient * sign;
    return s.ambient;
}

// Calls the state's calligraphic callback, with the fog enable answering
// for light points; the count it leaves is kept within the list, and an
// index it leaves past the set's points is dropped with a warning (the
// arrays of the pass hold one entry per point of the set).
void callBack(const ztLPointState &s, ztCalligData &rec, int capacity, int points)
{
    _ztLPointFogEnableBit = 1;
    s.calligFunc(&rec);
    _ztLPointFogEnableBit = 0;
    if (*rec.count < 0)
        *rec.count = 0;
    else if (*rec.count > capacity)
        *rec.count = capacity;
    int kept = 0;
    for (int k = 0; k < *rec.count; k++) {
        const int i = rec.visible[k];
        if (i < points) {
            rec.visible[kept++] = (unsigned short)i;
            continue;
        }
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCalligraphic::preprocess, Callback index %d is past the %d points of the "
                 "set; the point is dropped.",
                 i, points);
    }
    *rec.count = kept;
}

void putRecord(char *at, const uint16_t w[8]) { memcpy(at, w, recordBytes); }

uint16_t slotHigh(int flags, int slot) { return (uint16_t)((flags & 0xff) | ((slot >> 8) & 0xff) << 8); }
uint16_t slotLow(int slot, int mode) { return (uint16_t)((slot & 0xff) | (mode & 0xff) << 8); }

// The point records of this frame in a channel's partition from the one
// of `firstSlot` on, as long as their slots follow (at most count);
// answers how many, and where they start.
int findRecords(const _ztLPBPartition &p, int firstSlot, int count, const char **first)
{
    *first = NULL;
    if (p.start == NULL || p.write == NULL)
        return 0;
    const char *at = p.start;
    for (; at + recordBytes <= p.write; at += recordBytes) {
        uint16_t w[2];
        memcpy(w, at, sizeof w);
        if (((w[0] >> 8) << 8 | (w[1] & 0xff)) == firstSlot)
            break;
    }
    int n = 0;
    for (; n < count && at + (n + 1) * recordBytes <= p.write; n++) {
        uint16_t w[2];
        memcpy(w, at + n * recordBytes, sizeof w);
        if (((w[0] >> 8) << 8 | (w[1] & 0xff)) != ((firstSlot + 2 * n) & 0xffff))
            break;
    }
    if (n > 0)
        *first = at;
    return n;
}

} // namespace

int ztCalligraphic::qv_pre(ztLPointState *lps, ztGeoSet *gs)
{
    _ztLPBBoard *b = isInited() && channel < ZTCALLIG_MAX_CHANNELS ? qvLPBInited(board) : NULL;
    ztDispList *dl = ztCurDList;
    if (b == NULL || lps == NULL || gs == NULL || dl == NULL)
        return 0;
    const float *coords = static_cast<const float *>(gs->qv_getList(ZTGS_COORD3));
    const int n = gs->numPrims > 0 ? gs->numPrims : 0;
    if (coords == NULL && n > 0)
        return 0;
    const uint32_t bit = ___ChannelMask[channel];
    float *counter = b->counters[channel];
    // The counters start again with the first set of the frame.
    if (!(b->countedMask & bit)) {
        counter[0] = counter[1] = counter[2] = counter[3] = 0.0f;
        b->countedMask |= bit;
    }
    counter[QV_LPB_OFFERED] += (float)n;
    if (n == 0)
        return 1;
    if (n > maxPoints) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztCalligraphic::preprocess, %d points are more than a chunk takes for board "
                 "%d, channel %d",
                 n, board, channel);
        return 0;
    }

    // Clip coordinates: model, then world to eye, then the eye's Y-forward
    // Z-up frame into OpenGL's, then the projection.
    _ztEvalModelView(ZT_MV_INV_VIEW);
    // The turn of -90 degrees about X, exact: Y to -Z, Z to Y.
    static const ztMatrix toGL(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                               0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    ztMatrix m = _ztModelMat_;
    m.postMult(_ztInvViewMat_);
    m.postMult(toGL);
    m.postMult(_ztProjMat_);
    ztVec3 *clip = static_cast<ztVec3 *>(dl->_getTmpMemory(n * (int)sizeof(ztVec3)));
    unsigned short *visible =
        static_cast<unsigned short *>(dl->_getTmpMemory(n * (int)sizeof(unsigned short)));
    if (clip == NULL || visible == NULL || !growScratch((size_t)n))
        return 0;
    const bool indexed = gs->qv_isIndexed();
    const unsigned short *coordIndex = indexed ? gs->coordIndex : NULL;
    int count = 0;
    for (int i = 0; i < n; i++) {
        const float *p = coords + 3 * (coordIndex ? coordIndex[i] : i);
        float c[4];
        for (int k = 0; k < 4; k++)
            c[k] = p[0] * m.mat[0][k] + p[1] * m.mat[1][k] + p[2] * m.mat[2][k] + m.mat[3][k];
        const float w = c[3];
        // A point at w = 0 (in the eye) has no place on the screen.
        if (!(w > 0.0f) || !(c[0] >= -w && c[0] <= w) || !(c[1] >= -w && c[1] <= w) ||
            !(c[2] >= -w && c[2] <= w))
            continue;
        clip[i].set(c[0] / w, c[1] / w, c[2] / w);
        visible[count++] = (unsigned short)i;
    }
    if (count == 0)
        return 1;

    // Intensities.
    _ztEvalModelView(ZT_MV_EYE_POINT);
    float *intensity = scratch.intensity;
    float *defocusOf = NULL, *timeOf = NULL;
    ztCalligData rec = {lps,     gs,        lps->calligData, visible,  &count,
                        clip,    intensity, &defocusOf,      &timeOf};
    if ((lps->flags & ZTLPS_F_HOOK_REPLACE) && lps->calligFunc) {
        // Points the callback leaves alone keep the full intensity.
        for (int k = 0; k < count; k++)
            intensity[visible[k]] = 1.0f;
        callBack(*lps, rec, count, n);
    } else {
        const unsigned int f = lps->flags;
        const bool alongView = lps->distanceMode == 0 && (f & ZTLPS_F_ELLIPTICAL);
        const ztVec3 dir = alongView ? qvViewDirInModel() : ztVec3(0.0f, 1.0f, 0.0f);
        const ztVec3 eye(_ztInvViewPoint[0], _ztInvViewPoint[1], _ztInvViewPoint[2]);
        const PerPoint normals =
            attribute(gs, ZTGS_NORMAL3, 3, static_cast<const float *>(gs->qv_getList(ZTGS_NORMAL3)),
                      gs->normalIndex);
        const ztFog *fog =
            lps->foggingMode != 0 && qvLightPointFogOn() ? ztCurGState->fog : NULL;
        ztVec3 frame[3];
        bool frameMade = false;
        int kept = 0;
        for (int k = 0; k < count; k++) {
            const int i = visible[k];
            const float *p = coords + 3 * (coordIndex ? coordIndex[i] : i);
            const ztVec3 d = eye - ztVec3(p[0], p[1], p[2]);
            const float r = alongView ? -d.dot(dir) : d.length();
            float v = 1.0f;
            if (normals.list && (f & ZTLPS_F_FRONT_BACK)) {
                const float *q = normals.at(i);
                if (d.dot(ztVec3(q[0], q[1], q[2])) < 0.0f)
                    v = lps->backsideMode != 0 ? -1.0f : lps->ambient;
            } else if (normals.list && (f & ZTLPS_F_ONE_LOBE)) {
                const float *q = normals.at(i);
                const ztVec3 nrm(q[0], q[1], q[2]);
                if (f & ZTLPS_F_ELLIPTICAL) {
                    if (!frameMade || !normals.overall)
                        qvLobeFrame(*lps, nrm, frame);
                    frameMade = true;
                    v = lps->qv_calcDirectionalIntensity(qvInFrame(d, frame));
                } else {
                    v = roundLobe(*lps, (d * (1.0f / r)).dot(nrm));
                }
            }
            if (fog)
                v *= qvFogVisibility(fog, r * lps->fogScale);
            if (v == 0.0f)
                continue;
            v *= lps->intensity;
            intensity[i] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
            visible[kept++] = (unsigned short)i;
        }
        count = kept;
        if ((f & ZTLPS_F_HOOK_AFTER) && lps->calligFunc)
            callBack(*lps, rec, count, n);
    }

    // Board coordinates.
    uint16_t *bx = scratch.x, *by = scratch.y;
    const float hw = win[2] * 0.5f, hh = win[3] * 0.5f;
    for (int k = 0; k < count; k++) {
        const int i = visible[k];
        const uint16_t x = word16(win[0] + hw - hw * clip[i][0]);
        const uint16_t y = word16(win[1] + hh + hh * clip[i][1]);
        bx[i] = xySwap ? y : x;
        by[i] = xySwap ? x : y;
    }

    // Points closer than the filter size to the last point kept merge
    // into it: the brighter one stays, at the first one's place.
    if (lps->boardFiltering && (filter[0] > 1 || filter[1] > 1) && count > 0) {
        int kept = 1;
        int ax = bx[visible[0]], ay = by[visible[0]];
        float held = truncf(intensity[visible[0]]);
        for (int k = 1; k < count; k++) {
            const int i = visible[k];
            if ((uint32_t)abs(bx[i] - ax) > filter[0] || (uint32_t)abs(by[i] - ay) > filter[1]) {
                visible[kept++] = (unsigned short)i;
                ax = bx[i];
                ay = by[i];
                held = truncf(intensity[i]);
            } else if (intensity[i] > held) {
                visible[kept - 1] = (unsigned short)i;
                held = truncf(intensity[i]);
            }
        }
        count = kept;
    }

    // Record settings: the colour scale spreads a point's colour over its
    // footprint for a board that takes a raster pass.
    const bool rasterPass = b->info.nb_rms != 0;
    double area = 1.0;
    int flagsByte = (lps->boardGrade & 3) << 6;
    int mode = 4;
    if (rasterPass) {
        area = floor((double)footprint * footprint * M_PI * multisample * 0.25 + 0.5) * 0.25;
        flagsByte |= 0x2;
        mode = 0;
    }
    const double scale = 65535.0 / area;
    float d = defocus;
    if (d < lps->defocusMin)
        d = lps->defocusMin;
    if (d > lps->defocusMax)
        d = lps->defocusMax;
    const uint16_t defocusByte = byte8(255.0 * d);
    const uint16_t timeByte = byte8((double)drawTime / exposureRatio);

    // The chunk: a header for the channel's first chunk of the frame, the
    // points, the terminator. Nothing is reserved or written unless it
    // fits the partition and its point slots stay within 16 bits.
    const bool first = !(b->channelMask & bit);
    _ztLPBPartition &part = b->part[channel];
    const size_t bytes = (first ? recordBytes : 0) + (size_t)count * recordBytes + terminatorBytes;
    if (part.write == NULL || (size_t)(part.end - part.write) < bytes) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztCalligraphic::preprocess, Exceeded partition limit for board %d, channel %d",
                 board, channel);
        return 0;
    }
    const int slots = 2 * count + (first ? 2 : 0);
    if (b->slotCounter + slots - 2 > lastSlot) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztCalligraphic::preprocess, Exceeded point slots for board %d, channel %d", board,
                 channel);
        return 0;
    }
    const int slot0 = qvLPBReserveSlots(b, slots);
    b->channelMask |= bit;
    char *at = part.write;
    if (first) {
        const uint16_t h[8] = {slotHigh(0, slot0),
                               slotLow(slot0, 4),
                               word16((win[1] + win[3]) * 0.5),
                               word16((win[0] + win[2]) * 0.5),
                               0,
                               0,
                               25,
                               0};
        putRecord(at, h);
        at += recordBytes;
    }
    const int firstSlot = slot0 + (first ? 2 : 0);
    const PerPoint colors = attribute(
        gs, ZTGS_COLOR4, 4,
        (ztCurGState && ztCurGState->enColortable)
            ? reinterpret_cast<const float *>(qv::gsTableColors(
                  gs, static_cast<char *>(gs->qv_getList(ZTGS_COLOR4))))
            : static_cast<const float *>(gs->qv_getList(ZTGS_COLOR4)),
        gs->colorIndex);
    static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int k = 0; k < count; k++) {
        const int i = visible[k];
        const float v = intensity[i];
        const float *col;
        double s;
        if (v > 0.0f) {
            col = colors.list ? colors.at(i) : white;
            s = v * scale * col[3];
        } else {
            col = lps->backColor;
            s = scale * lps->backColor[3] * -v;
        }
        const int slot = firstSlot + 2 * k;
        const uint16_t dByte = defocusOf ? byte8(255.0 * defocusOf[i]) : defocusByte;
        const uint16_t tByte = timeOf ? byte8((double)timeOf[i] / exposureRatio) : timeByte;
        const uint16_t w[8] = {slotHigh(flagsByte, slot), slotLow(slot, mode),
                               by[i],                     bx[i],
                               word16(s * col[1]),        word16(s * col[0]),
                               (uint16_t)(tByte | dByte << 8), word16(s * col[2])};
        putRecord(at, w);
        at += recordBytes;
    }
    memset(at, 0, terminatorBytes);

    const char *chunk = part.write;
    if (!_ztLPBSendDMA(b, (uint32_t)(chunk - b->memory), (uint32_t)bytes)) {
        // The board has nothing of this chunk: the next one starts the
        // channel's frame again.
        if (first)
            b->channelMask &= ~bit;
        return 0;
    }
    if (rasterPass || qvLPBDebug(b)) {
        dl->qv_cmd(DL_CALLIGRAPHIC);
        dl->qv_appendPointer(this);
        dl->qv_appendPointer(clip);
        dl->qv_appendPointer(visible);
        dl->qv_appendI32(firstSlot);
        dl->qv_appendI32(count);
        dl->qv_endCmd();
    }
    part.write = at;
    counter[QV_LPB_WRITTEN] += (float)(count + (first ? 1 : 0));
    return 1;
}

void ztCalligraphic::qv_sendToGFX(const ztVec3 *coords, const uint16_t *indices, int firstSlot,
                                  int count)
{
    _ztLPBBoard *b = isInited() && channel < ZTCALLIG_MAX_CHANNELS ? qvLPBInited(board) : NULL;
    if (b == NULL || coords == NULL || indices == NULL || count <= 0)
        return;
    ztMatrix proj;
    getProjMatrix(&proj);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(&proj.mat[0][0]);
    glMatrixMode(GL_MODELVIEW);
    _ztPushIdentMatrix();
    _ztDisable(ZTEN_FOG);
    _ztDisable(ZTEN_LIGHTING);
    _ztDisable(ZTEN_TEXTURE);
    _ztDisable(ZTEN_WIREFRAME);
    _ztDisable(ZTEN_TEXGEN);
    _ztShadeModel(GL_FLAT);

    if (qvLPBDebug(b)) {
        // What the board draws: each point in the colour of its record.
        _ztDisable(ZTEN_COLORTABLE);
        _ztAlphaFunc(0.0f, GL_ALWAYS);
        glPointSize(footprint);
        const char *rec;
        const int n = findRecords(b->part[channel], firstSlot, count, &rec);
        glBegin(GL_POINTS);
        for (int i = 0; i < n; i++) {
            uint16_t w[8];
            memcpy(w, rec + i * recordBytes, sizeof w);
            glColor3us(w[5], w[4], w[7]);
            glVertex3fv(coords[indices[i]].vec);
        }
        glEnd();
    } else {
        // The board's raster pass: each point coded by its slot.
        const bool own = !_backDoorCalligraphicState;
        const bool fragment = _ztCurGfxType.glExt != -1 &&
                              (_ztCurGfxType.glExt & calligraphicFragmentExt) != 0;
        if (own) {
            glPushAttrib(GL_COLOR_BUFFER_BIT);
            if (fragment)
                glEnable(calligraphicFragment);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        }
        _ztTransparency(ZTTR_MS_ALPHA_MASK | ZTTR_NO_OCCLUDE);
        _ztAlphaFunc(0.0f, GL_ALWAYS);
        glPointSize(footprint);
        glBegin(GL_POINTS);
        for (int i = 0; i < count; i++) {
            const unsigned int s = (unsigned int)(firstSlot + 2 * i);
            glColor3us((GLushort)s, (GLushort)(s << 12), 0);
            glVertex3fv(coords[indices[i]].vec);
        }
        glEnd();
        if (own) {
            glPopAttrib();
            if (fragment)
                glDisable(calligraphicFragment);
        }
    }

    _ztPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

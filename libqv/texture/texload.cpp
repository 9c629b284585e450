// Texture loads and the other draw-side operations of a texture: the public
// operations record their command into the open display list or act at
// once; the load entry formats when needed, binds and transfers a region
// of a source into the bound texture. Also idling, residency and the LOD
// applies of a texture.
#include <ztTexture.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztClock.h>
#include <ztGfxType.h>

#include "state/hooks.h"
#include "texture/texdraw.h"
#include "texture/texfeatures.h"
#include "texture/texstate.h"
#include "display/statscount.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

unsigned int texFeatures() { return qvTexFeatures(); }

// Records DL_FILL_TEX: the texture and the thirteen arguments of
// qv_subload.
void recordFill(ztTexture *tex, const int args[13], unsigned int *image)
{
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(DL_FILL_TEX);
    dl->qv_appendPointer(tex);
    for (int i = 0; i < 13; i++) {
        if (i == 4)
            dl->qv_appendPointer(image);
        else
            dl->qv_appendI32(args[i]);
    }
    dl->qv_endCmd();
    qvTex::forgetRecordedTexture();
}

// The thirteen arguments of qv_subload as recorded (the image cell, index
// 4, is written from its own argument).
void fill(ztTexture *tex, int isLoad, int id, int source, unsigned int *image, int xsrc,
          int ysrc, int srcwid, int xdst, int ydst, int xsize, int ysize, int level)
{
    if (qvListOpen()) {
        const int args[13] = {isLoad, id,   -1,   source, 0,     xsrc, ysrc,
                              srcwid, xdst, ydst, xsize,  ysize, level};
        recordFill(tex, args, image);
    } else {
        tex->qv_subload(isLoad, id, -1, source, image, xsrc, ysrc, srcwid, xdst, ydst, xsize,
                        ysize, level);
    }
}

void subloadNotice()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
             "ztTexture::subload() not supported on this graphics hardware.");
}

} // namespace

// ---------------------------------------------------------------- public operations

void ztTexture::format()
{
    if (qvListOpen()) {
        ztCurDList->qv_recordPointer(DL_FORMAT_TEX, this);
        qvTex::forgetRecordedTexture();
    } else {
        qv_format(-1, ZTTEX_LEVEL_ALL);
    }
}

void ztTexture::load() { loadLevel(ZTTEX_LEVEL_ALL); }

void ztTexture::loadLevel(int level)
{
    // Recorded: the load image and the load size as they are now; at once
    // they are taken when the load runs.
    const bool rec = qvListOpen();
    fill(this, 1, qv_loadIntoId(), loadSource, rec ? effLoadImage : NULL, srcOrigin[0],
         srcOrigin[1], -1, dstOrigin[0], dstOrigin[1], rec ? loadSize[0] : -1,
         rec ? loadSize[1] : -1, level);
}

void ztTexture::subload(int source, unsigned int *img, int xsrc, int ysrc, int srcwid, int xdst,
                        int ydst, int xsize, int ysize)
{
    if (!(texFeatures() & QV_TEXF_SUBLOAD)) {
        subloadNotice();
        return;
    }
    fill(this, 0, glId, source, img, xsrc, ysrc, srcwid, xdst, ydst, xsize, ysize,
         ZTTEX_LEVEL_ALL);
}

void ztTexture::subloadLevel(int source, unsigned int *img, int xsrc, int ysrc, int srcwid,
                             int xdst, int ydst, int xsize, int ysize, int level)
{
    fill(this, 0, -1, source, img, xsrc, ysrc, srcwid, xdst, ydst, xsize, ysize, level);
}

void ztTexture::qv_load(int id, int dirty, int level)
{
    qv_subload(1, id, dirty, loadSource, NULL, srcOrigin[0], srcOrigin[1], -1, dstOrigin[0],
               dstOrigin[1], -1, -1, level);
}

int ztTexture::qv_loadIntoId()
{
    // The frames of a list in list mode 2 load into the list's own object.
    if (texList != NULL && frame > -1.0f && (modeFlags & ZTTEX_MODE_LIST_MASK) != 2) {
        ztTexture *f = qv_getApply(0);
        if (f != NULL)
            return f->glId;
    }
    return glId;
}

// ---------------------------------------------------------------- the load entry

void ztTexture::qv_subload(int isLoad, int id, int dirty, int source, unsigned int *img,
                           int xsrc, int ysrc, int srcwid, int xdst, int ydst, int xsize,
                           int ysize, int level)
{
    (void)isLoad;
    ztGeoState *g = ztCurGState;
    if (g == NULL || (g->overrideMask & ZTSTATE_TEXTURE) || (modeFlags & ZTTEX_MODE_ZERO_LOAD))
        return;
    const unsigned int tex = texFeatures();
    if (id == -1)
        id = qv_loadIntoId();
    if (dirty < 0)
        dirty = _ztSharedDirtCheck(glId, changeCount);
    const bool roleChanged = ((stateFlags & ZTTEX_STATE_FORMATTED_DETAIL) != 0) !=
                             ((modeFlags & ZTTEX_MODE_IS_DETAIL) != 0);
    if (dirty || roleChanged)
        qv_format(1, level);
    if (level < 0 && detailTex != NULL && detailTex != this) {
        detailTex->qv_subload(isLoad, detailTex->glId, -1, source, img, xsrc, ysrc, srcwid,
                              xdst, ydst, xsize, ysize, ZTTEX_LEVEL_BASE);
        return;
    }
    bool bound = false;
    if (g->texture != this) {
        qv_bind(id, g, NULL);
        bound = true;
    }
    const bool subloads = (modeFlags & ZTTEX_MODE_SUBLOAD) && (tex & QV_TEXF_SUBLOAD);
    if (!subloads && (source == 0 || source == 3 || source == 4)) {
        if (bound)
            g->texture = NULL;
        return;
    }
    const bool mipmapped = (minFilter & ZTTEX_MIPMAP) != 0;
    const bool needsLevels = (level != ZTTEX_LEVEL_BASE && level != ZTTEX_LEVEL_ALL) ||
                             (level == ZTTEX_LEVEL_ALL && mipmapped);
    if (needsLevels && !(tex & QV_TEXF_MIPMAP_SUBLOAD)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::qv_subload() - Current platform can only subload base texture.");
        if (level == 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "Use ZTTEX_LEVEL_BASE for the base texture.");
        g->texture = NULL;
        return;
    }
    if ((source != 0 || (modeFlags & ZTTEX_MODE_SUBLOAD)) && mipmapped &&
        !(tex & QV_TEXF_MIPMAP_SUBLOAD)) {
        qvTex::dropMipmaps(this);
        qv_format(1, level);
    }
    // The region transferred is recorded in the texture-load statistics.
    qv_transfer(source, img, xsrc, ysrc, srcwid, xdst, ydst, xsize, ysize, level);
    g->texture = NULL;
}

// The region goes into the bound texture. Image memory is read in rows of
// srcwid texels (this texture's width when negative) from (xsrc, ysrc);
// the frame buffer is copied from the read buffer at (xsrc, ysrc). Sizes
// below 0 are the load size, else the whole level; the region is cut to
// the level, and a source block too small for it loads nothing.
void ztTexture::qv_transfer(int source, unsigned int *img, int xsrc, int ysrc, int srcwid,
                            int xdst, int ydst, int xsize, int ysize, int level)
{
    const int target = bindTarget;
    const int lvl = (level == ZTTEX_LEVEL_BASE || level == ZTTEX_LEVEL_ALL) ? 0 : level;
    if (target == 0 || lvl < 0 || lvl > qvTex::topLevel(target))
        return;
    // The level as OpenGL holds it (none: nothing to load into).
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(target, lvl, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, lvl, GL_TEXTURE_HEIGHT, &h);
    if (w <= 0 || h <= 0)
        return;
    // The region is cut in 64 bits (the arguments may lie anywhere); what
    // is left fits OpenGL's integers.
    long long xs = xsrc, ys = ysrc, xd = xdst, yd = ydst;
    long long xz = xsize >= 0 ? xsize : (loadSize[0] >= 0 ? loadSize[0] : w);
    long long yz = ysize >= 0 ? ysize : (loadSize[1] >= 0 ? loadSize[1] : h);
    if (target == GL_TEXTURE_1D) {
        yz = 1;
        yd = 0;
    }
    if (xd < 0) {
        xs -= xd;
        xz += xd;
        xd = 0;
    }
    if (yd < 0) {
        ys -= yd;
        yz += yd;
        yd = 0;
    }
    xz = std::min(xz, (long long)w - xd);
    yz = std::min(yz, (long long)h - yd);
    if (xz <= 0 || yz <= 0 || xs < 0 || ys < 0 || xs + xz > INT_MAX || ys + yz > INT_MAX)
        return;
    xsrc = (int)xs;
    ysrc = (int)ys;
    xdst = (int)xd;
    ydst = (int)yd;
    xsize = (int)xz;
    ysize = (int)yz;

    const double start = ztCurTexLoadStats != NULL ? ztGetTime() : 0.0;
    // A load of every level into a mipmapped texture leaves the levels
    // above the base made anew from it by OpenGL.
    const bool remake = level == ZTTEX_LEVEL_ALL && (minFilter & ZTTEX_MIPMAP) &&
                        _ztCurGfxType.glVersion >= 1.4f;
    auto send = [&](auto transfer) {
        if (remake)
            glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        transfer();
        if (remake)
            glTexParameteri(target, GL_GENERATE_MIPMAP, GL_FALSE);
        if (ztCurTexLoadStats != NULL)
            qvStatsRecordTexLoad(xsize, ysize, 1, (float)((ztGetTime() - start) * 1000.0));
    };
    if (source == ZTTEX_SRC_FRAMEBUFFER) {
        send([&] {
            if (target == GL_TEXTURE_1D)
                glCopyTexSubImage1D(GL_TEXTURE_1D, lvl, xdst, xsrc, ysrc, xsize);
            else if (target == GL_TEXTURE_2D)
                glCopyTexSubImage2D(GL_TEXTURE_2D, lvl, xdst, ydst, xsrc, ysrc, xsize, ysize);
        });
        return;
    }
    if (source != ZTTEX_SRC_IMAGE)
        return; // no such source on this platform
    const void *data = img ? (const void *)img : (const void *)effLoadImage;
    int extFormat = externalFormat;
    if (extFormat == ZTTEX_DEFAULT) {
        static const int formats[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
        extFormat = (components >= 1 && components <= 4) ? formats[components] : 0;
    }
    const int bytes = qvTex::texelBytes(extFormat, externalType);
    if (data == NULL || bytes == 0)
        return; // nothing to load, or texels of a layout loads do not know (colour cells)
    if (srcwid < 0)
        srcwid = size[0];
    if (xsrc + xsize > srcwid)
        return;
    const uint64_t texels =
        (uint64_t)(ysrc + ysize - 1) * (uint64_t)srcwid + (uint64_t)(xsrc + xsize);
    const uint64_t need =
        texels > UINT64_MAX / (uint64_t)bytes ? UINT64_MAX : texels * (uint64_t)bytes;
    if (!qvTex::holds(data, need, "ztTexture::qv_subload()", this))
        return;
    qvTex::UnpackRows rows(srcwid, xsrc, ysrc);
    send([&] {
        if (target == GL_TEXTURE_1D)
            glTexSubImage1D(GL_TEXTURE_1D, lvl, xdst, xsize, extFormat, externalType, data);
        else if (target == GL_TEXTURE_2D)
            glTexSubImage2D(GL_TEXTURE_2D, lvl, xdst, ydst, xsize, ysize, extFormat,
                            externalType, data);
    });
}

// ---------------------------------------------------------------- idling, residency

void ztTexture::idle()
{
    if (qvListOpen()) {
        ztCurDList->qv_recordPointer(DL_IDLETEX, this);
        qvTex::forgetRecordedTexture();
    } else {
        qv_idle();
    }
}

void ztTexture::qv_idle()
{
    GLuint name = qvTex::texName(glId);
    if (name != 0) {
        const GLclampf zero = 0.0f;
        glPrioritizeTextures(1, &name, &zero);
        qvTex::setEntry(qvTex::boundTable(), glId, qvTex::idledEntry());
    }
    ztGeoState *g = ztCurGState;
    if (g != NULL && g->texture == this && qvBegin(ZTSTATE_TEXTURE))
        g->texture = NULL;
}

int ztTexture::isFormatted() const { return _ztSharedIsDirty(glId, changeCount) ? 0 : 1; }

int ztTexture::isLoaded() const { return qv_isLoadedTarget(-1); }

int ztTexture::qv_isLoadedTarget(int name) const
{
    if (_ztSharedIsDirty(glId, changeCount))
        return 0;
    if (!qvTex::useTexObjects())
        return -1;
    GLuint n = name > 0 ? (GLuint)name : qvTex::texName(glId);
    if (n == 0)
        return 0;
    GLboolean resident = GL_FALSE;
    return glAreTexturesResident(1, &n, &resident) ? 1 : (resident ? 1 : 0);
}

long long ztTexture::qv_calcTexLoadOffset(int width, int x, int y, int components, int type)
{
    double perComponent;
    switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: case 0x8801: case 0x8802: perComponent = 1.0; break;
    case GL_UNSIGNED_SHORT: case GL_SHORT: perComponent = 2.0; break;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: perComponent = 4.0; break;
    default: perComponent = 0.0; break;
    }
    const double row = (double)width * components * perComponent;
    long long words = llround(((double)x + (double)y * row + 3.0) / 4.0);
    return (words + 3) & ~3LL;
}

// ---------------------------------------------------------------- LOD applies

int ztTexture::qv_lodTarget()
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return 0;
    // A failed apply leaves another texture bound: the values are not
    // sent to it.
    ztTexture *bound = g->texture == this ? this : qv_applyBound();
    if (bound == NULL || (qvTex::useTexObjects() && qvTex::texName(bound->glId) == 0))
        return 0;
    return bound->qv_getBindTarget();
}

namespace {

void recordLOD(ztTexture *tex, int op, int n, const float *v)
{
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(op);
    dl->qv_appendPointer(tex);
    for (int i = 0; i < n; i++)
        dl->qv_appendF32(v[i]);
    dl->qv_endCmd();
    qvTex::forgetRecordedTexture();
}

// One end of the LOD range: recorded as `op`, or sent at once.
void applyLODEnd(ztTexture *tex, int op, float value)
{
    if (!qvTexLODRangeUsable())
        return;
    if (qvListOpen())
        recordLOD(tex, op, 1, &value);
    else if (op == DL_APPLY_TEX_MIN_LOD)
        tex->qv_applyMinLOD(value);
    else
        tex->qv_applyMaxLOD(value);
}

} // namespace

void ztTexture::applyMinLOD(float value) { applyLODEnd(this, DL_APPLY_TEX_MIN_LOD, value); }

void ztTexture::applyMaxLOD(float value) { applyLODEnd(this, DL_APPLY_TEX_MAX_LOD, value); }

void ztTexture::applyLODBias(float s, float t, float r)
{
    if (!qvFiniteBias("ztTexture::applyLODBias", s, t, r))
        return;
    const float v[3] = {s, t, r};
    if (qvListOpen())
        recordLOD(this, DL_APPLY_TEX_LOD_BIAS, 3, v);
    else
        qv_applyLODBias(s, t, r);
}

void ztTexture::qv_applyMinLOD(float value)
{
    if (int target = qv_lodTarget())
        glTexParameterf(target, GL_TEXTURE_MIN_LOD, value);
}

void ztTexture::qv_applyMaxLOD(float value)
{
    if (int target = qv_lodTarget())
        glTexParameterf(target, GL_TEXTURE_MAX_LOD, value);
}

void ztTexture::qv_applyLODBias(float s, float t, float r)
{
    int target = qv_lodTarget();
    const float v[3] = {s, t, r};
    // One notice per texture: kept with its own LOD object when it has one.
    if (target != 0 && qvTexLODBiasUsable()) {
        if (lod)
            qvSendTexLODBias(v, (unsigned int)target, (unsigned int *)&lod->flags,
                             ZTTLOD_BIAS_NOTED);
        else
            qvSendTexLODBias(v, (unsigned int)target, &stateFlags, ZTTEX_STATE_BIAS_NOTED);
    }
}

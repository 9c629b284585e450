// Texture formatting: the GL texture made from a texture's image, its level
// textures or (for mipmaps) GLU, with its target, wraps, border and
// filters. Texel rows are never padded: every upload reads them with
// GL_UNPACK_ALIGNMENT 1.
#include <ztTexture.h>
#include <ztClipTexture.h>
#include <ztClock.h>
#include <ztColorCell.h>
#include <ztGeoState.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztTexImageFiles.h>
#include <ztTextureValidMap.h>

#include "state/hooks.h"
#include "texture/texdraw.h"
#include "texture/texfeatures.h"
#include "texture/texfiles.h"
#include "texture/texstate.h"
#include "display/statscount.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>

// ---------------------------------------------------------------- shared helpers

qvTex::UnpackRows::UnpackRows(int rowLength, int skipPixels, int skipRows, int imageHeight)
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, imageHeight);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

qvTex::UnpackRows::~UnpackRows() { glPopClientAttrib(); }

namespace {

int formatComponents(int extFormat)
{
    switch (extFormat) {
    case GL_LUMINANCE: case GL_ALPHA: case GL_INTENSITY: case GL_RED: case GL_GREEN:
    case GL_BLUE: case GL_DEPTH_COMPONENT: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: case GL_BGR: return 3;
    case GL_RGBA: case GL_BGRA: return 4;
    default: return 0;
    }
}

} // namespace

int qvTex::texelBytes(int extFormat, int type)
{
    int c = formatComponents(extFormat);
    return c ? compute_texel_size(type, c) : 0;
}

uint64_t qvTex::imageBytes(int extFormat, int type, int w, int h, int d)
{
    if (w <= 0 || h <= 0 || d <= 0)
        return 0;
    if (int ch = qvTexFileValues::cellChannels(extFormat))
        return (uint64_t)ccc_datasize(w, h, ch) * (uint64_t)d;
    return (uint64_t)texelBytes(extFormat, type) * (uint64_t)w * (uint64_t)h * (uint64_t)d;
}

bool qvTex::holds(const void *data, uint64_t need, const char *who, const ztTexture *tex)
{
    const ztMemory *m = data ? ztMemory::getMemory(data) : NULL;
    if (m == NULL || m->getData() != data || (uint64_t)m->getSize() >= need)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "%s - image of texture %s holds %llu bytes, fewer than the %llu its texels need.",
             who, printName(tex), (unsigned long long)m->getSize(), (unsigned long long)need);
    return false;
}

int qvTex::maxSide(int target)
{
    GLint side = 0;
    glGetIntegerv(target == GL_TEXTURE_3D ? GL_MAX_3D_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &side);
    return side;
}

int qvTex::topLevel(int target)
{
    const int side = maxSide(target);
    return side > 0 ? ztTextureValidMap::floorlog2int(side) : 0;
}

void qvTex::endLevelsAt(int target, int last)
{
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::max(std::min(last, topLevel(target)), 0));
}

void qvTex::forgetRecordedTexture()
{
    if (ztCurDList)
        ztCurDList->shadowValidMask &= ~ZTSTATE_TEXTURE;
}

void qvTex::dropMipmaps(ztTexture *tex)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztTexture::load() - Current platform does not support mipmapping for ztTexture "
             "%p (%s).",
             (const void *)tex, printName(tex));
    ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "Changing to non-mipmapped minification filter.");
    tex->setFilter(ZTTEX_MINFILTER, tex->minFilter & ~ZTTEX_MIPMAP);
}

// ---------------------------------------------------------------- formatting

namespace {

const int kUnset = ZTTEX_DEFAULT;

unsigned int texFeatures() { return qvTexFeatures(); }

bool powerOfTwo(int v) { return v >= 0 && (v & (v - 1)) == 0; }

// A level entry when it is a texture (a clip texture's levels are image
// caches and image tiles).
ztTexture *textureEntry(ztList *levels, int l)
{
    void *p = levels != NULL ? levels->get(l) : NULL;
    return p != NULL && ztMemory::isOfType(p, ztTexture::getClassType()) ? (ztTexture *)p : NULL;
}

int componentFormat(int c)
{
    static const int formats[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    return (c >= 1 && c <= 4) ? formats[c] : 0;
}

// The internal format a texture of c components gets when none is asked
// for (the resolution of the texture object, for the external types of
// bytes).
int defaultInternal(int c)
{
    if (!(texFeatures() & QV_TEXF_SIZED_FORMATS))
        return c;
    switch (c) {
    case 1: return GL_LUMINANCE8;
    case 2: return GL_LUMINANCE12_ALPHA4;
    case 3: return (texFeatures() & QV_TEXF_4BIT_PREF) ? GL_RGB4 : GL_RGB5;
    default: return GL_RGBA4;
    }
}

// One level as OpenGL receives it. Colour cells the platform cannot take
// are decoded into a zero-filled buffer of their real channel count,
// which the upload owns.
struct Upload {
    const void *data = nullptr;
    int internal = 0, format = 0, type = 0;
    void *decoded = nullptr;

    Upload() = default;
    Upload(const Upload &) = delete;
    Upload &operator=(const Upload &) = delete;
    ~Upload() { ztMemory::free(decoded); }
};

// Fills `up` for a level of w x h x d texels of `data` (NULL: no data).
void prepare(Upload &up, const ztTexture *tex, const void *data, int w, int h, int d,
             int internal, int extFormat)
{
    up.internal = internal;
    up.format = extFormat;
    up.type = tex->externalType;
    // Texels in colour cells (the data's format names them, or the
    // internal format does) are decoded; an internal format the
    // application chose that is not a cell format is kept.
    const int cellInternal = qvTexFileValues::cellChannels(internal);
    const int cellData = qvTexFileValues::cellChannels(extFormat);
    const int ch = cellData ? cellData : cellInternal;
    if (ch && !(texFeatures() & QV_TEXF_CELLS)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ICC Texture is not supported on this platform. Converting to supported format");
        up.internal = cellInternal ? defaultInternal(ch) : internal;
        up.format = componentFormat(ch);
        up.type = GL_UNSIGNED_BYTE;
        if (data == NULL || !qvTex::holds(data, ccc_datasize(w, h, ch), "ztTexture::format()", tex))
            return;
        // The decoded rows, zero-filled: texels of a partial cell at an edge
        // are not decoded.
        const uint64_t bytes = (uint64_t)w * (uint64_t)h * (uint64_t)ch;
        if (bytes > 0xffffffffu)
            return;
        up.decoded = ztMemory::calloc((unsigned int)bytes, 1, tex->getArena());
        if (up.decoded != NULL)
            fromCCC(data, w, h, ch, GL_UNSIGNED_BYTE, (unsigned char *)up.decoded);
        up.data = up.decoded;
        return;
    }
    // The sizes OpenGL is given count a border among their texels.
    const int rows = tex->bindTarget == GL_TEXTURE_1D ? 1 : h;
    if (data != NULL &&
        qvTex::holds(data, qvTex::imageBytes(extFormat, up.type, w, rows, d),
                     "ztTexture::format()", tex))
        up.data = data;
}

void defineLevel(int target, int level, const Upload &up, int w, int h, int d, int border)
{
    switch (target) {
    case GL_TEXTURE_1D:
        glTexImage1D(GL_TEXTURE_1D, level, up.internal, w, border, up.format, up.type, up.data);
        break;
    case GL_TEXTURE_2D:
        glTexImage2D(GL_TEXTURE_2D, level, up.internal, w, h, border, up.format, up.type,
                     up.data);
        break;
    case GL_TEXTURE_3D:
        glTexImage3D(GL_TEXTURE_3D, level, up.internal, w, h, d, border, up.format, up.type,
                     up.data);
        break;
    default:
        break;
    }
}

int clampWrap(int wrap, int borderType, int target)
{
    if (wrap == GL_CLAMP && (texFeatures() & QV_TEXF_EDGE_CLAMP) && borderType == 0 &&
        (target == GL_TEXTURE_1D || target == GL_TEXTURE_2D))
        return GL_CLAMP_TO_EDGE;
    return wrap;
}

} // namespace

int ztTexture::qv_format(int dirty, int level)
{
    if (dirty < 0)
        dirty = _ztSharedDirtCheck(glId, changeCount);
    if (dirty == 0 || (qvBusy & 0x1))
        return 0;
    qvBusy |= 0x1; // a detail texture that leads back here is not formatted again
    qv_define(level);
    qvBusy &= ~0x1;
    // OpenGL now holds the texture as it is: clean for every context of
    // the name space.
    _ztSharedDirtCheck(glId, changeCount);
    return 0;
}

void ztTexture::qv_define(int level)
{
    ztState *st = ztCurState;
    ztGeoState *g = ztCurGState;
    if (st == NULL || g == NULL || ztCurGLNames == NULL)
        return;
    const unsigned int tex = texFeatures();
    const unsigned int gfx = qvGfxFeatures();
    // A clip texture is fitted to texture memory (and, without clip
    // mapping, made a mipmap pyramid) before anything reads its sizes.
    ztClipTexture *clip = glMinFilter == ZTTEX_GL_CLIPMAP_FILTER && isOfType(ztClipTexture::getClassType())
                              ? (ztClipTexture *)this
                              : NULL;
    if (clip != NULL && clipSupport == -1)
        clip->qv_clipTexSupport();

    // 1. Sizes.
    if (!powerOfTwo(size[0]) || !powerOfTwo(size[1]) || (size[2] != 1 && !powerOfTwo(size[2]))) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::format() - badly sized texture %s.",
                 qvTex::printName(this));
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "\tDimensions (%dx%dx%d) not powers of two.",
                 size[0], size[1], size[2]);
    }
    // 2. The default minification filter of the platform.
    if (minFilter == kUnset) {
        if (tex & QV_TEXF_NO_MIPMAP_PREF) {
            glMinFilter = GL_LINEAR;
            minFilter = ZTTEX_BILINEAR;
        } else if (tex & QV_TEXF_TRILINEAR_PREF) {
            glMinFilter = GL_LINEAR_MIPMAP_LINEAR;
            minFilter = ZTTEX_TRILINEAR | ZTTEX_MIPMAP;
        } else {
            glMinFilter = GL_LINEAR_MIPMAP_NEAREST;
            minFilter = ZTTEX_BILINEAR | ZTTEX_MIPMAP;
        }
    }
    // 3. Loaded textures keep mipmaps only where levels can be loaded.
    if ((loadSource != 0 || (modeFlags & ZTTEX_MODE_SUBLOAD)) && (minFilter & ZTTEX_MIPMAP) &&
        !(tex & QV_TEXF_MIPMAP_SUBLOAD)) {
        qvTex::dropMipmaps(this);
    }
    // 4. The detail texture first.
    if (detailTex != NULL && detailTex != this)
        detailTex->qv_format(-1, ZTTEX_LEVEL_BASE);
    // 5. Formats.
    int extFormat = externalFormat;
    if (extFormat == kUnset) {
        extFormat = componentFormat(components);
        if (extFormat == 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::format() - bad number of components %d\n",
                     components);
    }
    int internal = internalFormat;
    if (internal == kUnset)
        internal = components;
    if (extFormat == 0 || internal < 1)
        return;
    // 6. The image.
    if (effLoadImage == NULL && !(modeFlags & ZTTEX_MODE_SUBLOAD)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::apply() - texture has NULL image.");
        return;
    }
    const bool noData = (modeFlags & ZTTEX_MODE_SUBLOAD) && (tex & QV_TEXF_SUBLOAD);
    // 7. Targets. A detail texture without a detail target of the platform
    // is a plain 2-D texture; images of three dimensions use the 3-D target.
    int target;
    if (modeFlags & ZTTEX_MODE_IS_DETAIL)
        target = GL_TEXTURE_2D;
    else if (size[2] < 2)
        target = size[1] != 0 ? GL_TEXTURE_2D : GL_TEXTURE_1D;
    else
        target = (tex & QV_TEXF_3D) ? GL_TEXTURE_3D : 0;
    bindTarget = enableTarget = target;
    if (target == 0)
        return;
    // 9. Some platforms define textures only with their target enabled
    // (done before a display list opens, so that none is compiled into it).
    const int prevTarget = st->texTarget;
    const bool switched =
        ((tex & QV_TEXF_ENABLE_RULE) && !g->enTexture) || target != st->texTarget;
    if (switched) {
        if (st->texTarget)
            glDisable(st->texTarget);
        glEnable(target);
        st->texTarget = (unsigned short)target;
    }
    // 8. The GL object (one a destroyed texture left under this id goes
    // first).
    qvGLNames::reclaimDead(glId);
    bool compiling = false;
    if (qvTex::useTexObjects()) {
        GLuint name = qvTex::texName(glId);
        const bool roleChanged =
            ((stateFlags & ZTTEX_STATE_FORMATTED_DETAIL) != 0) != ((modeFlags & ZTTEX_MODE_IS_DETAIL) != 0);
        // A name made for another target cannot be bound to this one.
        if (name != 0 && (roleChanged || qvTex::texNameTarget(glId) != (unsigned int)target)) {
            glDeleteTextures(1, &name);
            name = 0;
        }
        if (name == 0) {
            name = _ztNewTexName(ztCurGLNames);
            qvTex::setTexName(glId, name, (unsigned int)target);
        }
        glBindTexture(target, name);
    } else if (!(gfx & QV_GFXF_NO_TEX_LISTS)) {
        GLuint list = qvTex::dlName(glId);
        if (list == 0) {
            list = _ztNewDLName(ztCurGLNames);
            qvTex::setEntry(qvTex::dlNameTable(), glId, (void *)(uintptr_t)list);
        }
        if (list != 0) {
            glNewList(list, GL_COMPILE);
            compiling = true;
        }
    }
    // 10. Wraps.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, clampWrap(wrapS, borderType, target));
    if (borderType == 1)
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, borderColor);
    if (target != GL_TEXTURE_1D)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, clampWrap(wrapT, borderType, target));
    if (target == GL_TEXTURE_3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapR);
    // 11. Filters: the clip-map filter (no clip mapping here) is trilinear.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    glMinFilter == ZTTEX_GL_CLIPMAP_FILTER ? GL_LINEAR_MIPMAP_LINEAR : glMinFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, glMagFilter);
    // 12-13. Levels, by GLU for built mipmaps; a clip texture's from its
    // pyramid.
    if (clip != NULL)
        clip->qv_formatClip(target, internal);
    else
        qv_defineLevels(level, noData, internal, extFormat);
    // 15. Finish.
    if (compiling)
        glEndList();
    if (switched) {
        // OpenGL and the context state enable what they did before.
        glDisable(target);
        if (prevTarget)
            glEnable(prevTarget);
        st->texTarget = (unsigned short)prevTarget;
    }
    if (modeFlags & ZTTEX_MODE_IS_DETAIL)
        stateFlags |= ZTTEX_STATE_FORMATTED_DETAIL;
    else
        stateFlags &= ~ZTTEX_STATE_FORMATTED_DETAIL;
    if ((stateFlags & ZTTEX_STATE_FREE_IMAGE) && loadSource == 0) {
        ztMemory::unrefDelete(image);
        if (loadImageHeld)
            ztMemory::unrefDelete(loadImage);
        image = loadImage = effLoadImage = NULL;
        loadImageHeld = 0;
        stateFlags &= ~ZTTEX_STATE_FREE_IMAGE;
    }
    // OpenGL has this texture bound now: the current texture is bound again
    // by the next apply.
    if (qvTex::useTexObjects() && g->texture != this)
        g->texture = NULL;
}

void ztTexture::qv_defineLevels(int level, bool noData, int internal, int extFormat)
{
    const unsigned int tex = texFeatures();
    const int target = bindTarget;
    const int border = borderWidth;
    qvTex::UnpackRows rows;
    Upload base;
    prepare(base, this, noData ? NULL : effLoadImage, size[0], std::max(size[1], 1),
            std::max(size[2], 1), internal, extFormat);
    // The image sent with the levels is a texture load.
    const double loadStart = ztCurTexLoadStats != NULL ? ztGetTime() : 0.0;

    // 12. Mipmaps built by GLU.
    bool built = false;
    const bool mipmapped = (minFilter & ZTTEX_MIPMAP) != 0;
    if (mipmapped && (modeFlags & ZTTEX_MODE_MIPMAPS) &&
        !(qvGfxFeatures() & QV_GFXF_NO_TEX_LISTS)) {
        const char *fn = NULL;
        int rc = 0;
        if (base.data != NULL) {
            switch (target) {
            case GL_TEXTURE_2D:
                fn = "gluBuild2DMipmaps failed on %s (id=%d)";
                rc = gluBuild2DMipmaps(GL_TEXTURE_2D, base.internal, size[0], size[1],
                                       base.format, base.type, base.data);
                break;
            case GL_TEXTURE_1D:
                fn = "gluBuild1DMipmaps failed on texture %s id=%d";
                rc = gluBuild1DMipmaps(GL_TEXTURE_1D, base.internal, size[0], base.format,
                                       base.type, base.data);
                break;
            case GL_TEXTURE_3D:
                fn = "gluBuild3DMipmaps failed on texture %s id=%d";
                rc = gluBuild3DMipmaps(GL_TEXTURE_3D, base.internal, size[0], size[1],
                                       size[2], base.format, base.type, base.data);
                break;
            }
            built = fn != NULL && rc == 0;
            if (fn != NULL && rc != 0) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, fn, qvTex::printName(this), glId);
                ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "Defaulting to bilinear.");
            }
        } else if (!(tex & QV_TEXF_MIPMAP_SUBLOAD)) {
            fn = "";
            rc = 1;
            ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "NULL texture image - Defaulting to bilinear.");
        }
        if (fn != NULL && rc != 0) {
            glMinFilter = GL_LINEAR;
            minFilter = ZTTEX_BILINEAR;
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
    }
    // 13. Levels defined one by one, as far as OpenGL takes them: other
    // level numbers name none.
    const int top = qvTex::topLevel(target), side = qvTex::maxSide(target);
    const bool oneLevel = level != ZTTEX_LEVEL_BASE && level != ZTTEX_LEVEL_ALL;
    bool tooLarge = false;
    if (!built && !(oneLevel && (level < 0 || level > top))) {
        int first = level, last = level;
        if (level == ZTTEX_LEVEL_BASE) {
            first = last = 0;
        } else if (level == ZTTEX_LEVEL_ALL) {
            first = last = 0;
            if (levelTexs != NULL && levelTexs->getNum() > 0) {
                last = levelTexs->getNum() - 1;
            } else if ((minFilter & ZTTEX_MIPMAP) && (modeFlags & ZTTEX_MODE_SUBLOAD)) {
                last = ztTextureValidMap::floorlog2int(
                    std::max(std::max(size[0], size[1]), std::max(size[2], 1)));
                ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                         "Defining %d levels for NULL texture with ZTTEX_SUBLOAD_FORMAT on",
                         last + 1);
            }
            last = std::min(last, top);
        }
        // The texture ends where its levels do.
        if (!oneLevel)
            qvTex::endLevelsAt(target, last);
        for (int l = first; l <= last; l++) {
            int w = size[0] >> l, h = size[1] >> l, d = std::max(size[2] >> l, 1);
            const void *data = NULL;
            if (l == 0) {
                w = size[0];
                h = size[1];
                d = std::max(size[2], 1);
            } else if (ztTexture *lt = textureEntry(levelTexs, l)) {
                data = noData ? NULL : lt->effLoadImage;
                if (lt->size[0] >= 0)
                    w = lt->size[0];
                if (lt->size[1] >= 0)
                    h = lt->size[1];
            }
            if (levelsToLoad != NULL && l < levelsToLoad->getNum())
                levelsToLoad->set(l, NULL);
            w = std::max(w, 1);
            h = std::max(h, 1);
            if (w > side || (target != GL_TEXTURE_1D && h > side) ||
                (target == GL_TEXTURE_3D && d > side)) {
                if (!tooLarge)
                    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                             "ztTexture::format() - texture %s of %d x %d x %d texels is larger "
                             "than OpenGL takes (%d).",
                             qvTex::printName(this), w, h, d, side);
                tooLarge = true;
                continue;
            }
            if (l == 0) {
                defineLevel(target, l, base, w, h, d, border);
            } else {
                Upload up;
                prepare(up, this, data, w, h, d, internal, extFormat);
                defineLevel(target, l, up, w, h, d, border);
            }
        }
    }
    if (built)
        qvTex::endLevelsAt(target, top);
    stateFlags &= ~ZTTEX_STATE_LEVELS_CHANGED;
    if (base.data != NULL && !tooLarge)
        qvStatsRecordTexLoad(std::max(size[0], 1), std::max(size[1], 1), std::max(size[2], 1),
                             (float)((ztGetTime() - loadStart) * 1000.0));
}

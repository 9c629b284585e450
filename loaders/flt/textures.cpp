// Textures of faces: the image found on the search path, configured from
// its attribute side file ("<image>.attr"), shared by the file found on
// disk (its canonical path) across files and loads for as long as a
// loaded database uses it (the shared state palette lets go of it when a
// load ends); and the texture environment and texture generation a face
// needs. Attribute files and images are
// outside input: every length is checked against what was read.
#include "sharedstate.h"

#include <ztBuffer.h>
#include <ztClipTexture.h>
#include <ztFilePath.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexture.h>
#include <ztVec2.h>
#include <ztdu.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Turns the texture indices of a face into indices in the shared lists, with -1 for none.
// GetTextures resolves the detail texture, then the base texture it is bound to, then the texture
// environment; GetTexMap does the same for texture generation. GetTexture goes by the current
// file's cache entry, or else by GetTextureFromDisk, and both end in GetSharedTexIndex, which
// reuses a texture of the same name or builds one and applies its attributes. Attributes pass
// through one static block, which the next side file read overwrites.
const float COLOR_TOL = 2.0f / 255.0f;

// Field offsets of an attribute block.
enum {
    A_MINFILTER = 28,
    A_MAGFILTER = 32,
    A_WRAP = 36,
    A_WRAP_S = 40,
    A_WRAP_T = 44,
    A_ENVIRONMENT = 60,
    A_INTERNAL_FORMAT = 128,
    A_EXTERNAL_FORMAT = 132,
    A_USE_LOD_SCALE = 172,
    // Four pairs of floats: point i starts at 176 + 8 * i, so the last one ends before byte 208.
    A_LOD_POINTS = 176,
    A_CLAMP = 240,
    A_MAGFILTER_ALPHA = 244,
    A_MAGFILTER_COLOR = 248,
    A_USE_DETAIL = 340,
    A_DETAIL_M = 352,
};

// The block GetTextureAttr answers, 8-byte aligned for its doubles.
union {
    // Each conversion overwrites this block, so a pointer answered for one texture shows the next
    // one's attributes once another side file is read.
    uint8_t bytes[VK_TEXTURE_ATTR_BYTES];
    double align;
} AttrBlock;

// Byte ranges of the block and the size of the words each holds (0: text
// or padding, left as read).
struct SwapRange {
    // `to` is exclusive, and the span must be a whole number of words: swapWords steps a word at a
    // time and would otherwise reach past it.
    int from, to, word;
};
// Bytes outside these ranges, such as 100 to 103 and 1024 to 1535, stay in file order. A new A_
// offset must lie in a range of its own width to read correctly.
const SwapRange SWAPS[] = {{0, 100, 4},      {104, 120, 8},   {120, 256, 4},
                           {256, 320, 8},    {320, 368, 4},   {368, 1024, 4},
                           {1536, 1592, 4}};

// Swaps the outer bytes of each word and works inward: for a word of 4, bytes 0 and 3, then 1 and
// 2. It reverses whatever the host's byte order is.
void swapWords(uint8_t *p, int n, int word)
{
    for (int i = 0; i < n; i += word)
        for (int a = i, b = i + word - 1; a < b; a++, b--) {
            const uint8_t t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

// Marks a table position that has no setting. Callers then skip the call, and the texture keeps
// what it had.
const int NONE = -1;
// The position in each table is the value in the attribute file, so entries must not be moved. The
// two filter tables number differently: 7 is NONE for minification but 0x4800 for magnification.
const int MIN_FILTERS[13] = {0x1000, 0x4000, 0x10,   0x1010, 0x2010, 0x4010, 0x8010,
                             NONE,   0x80,   0x4800, 0x4400, 0x880,  0x480};
const int MAG_FILTERS[11] = {0x1000, 0x4000, NONE, 0x80, 0x20, 0x240, 0x140,
                             0x4800, 0x4400, 0x880, 0x480};
// Value 0 is NONE here and in EXTERNAL_FORMATS, so a zeroed field leaves the format alone.
const int INTERNAL_FORMATS[10] = {NONE,
                                  GL_LUMINANCE12_ALPHA4,
                                  GL_LUMINANCE8_ALPHA8,
                                  GL_RGB5,
                                  GL_RGBA4,
                                  GL_LUMINANCE12_ALPHA12,
                                  GL_RGBA8,
                                  GL_RGBA12,
                                  GL_INTENSITY16,
                                  GL_RGB12};
const int EXTERNAL_FORMATS[3] = {NONE, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT};
// This table has no NONE: a zeroed wrap field sets GL_REPEAT rather than meaning "not given".
const int WRAPS[3] = {GL_REPEAT, GL_CLAMP, ZTTEX_WRAP + 3};

// The index comes from a file. The sign is tested before the cast to size_t, and a value past the
// end, such as 3 for WRAPS, answers NONE.
template <size_t N> int lookup(const int (&table)[N], int32_t i)
{
    return i >= 0 && (size_t)i < N ? table[i] : NONE;
}

// -1 has all its bits set and would pass any flag test, so it must be ruled out before a caller
// looks at ZTTEX_SHARPEN or ZTTEX_DETAIL.
bool filterSet(int f) { return f != ZTTEX_DEFAULT && f != -1; }

// Looks for the last dot after the last slash, so a folder called "a.ct" does not count. Only the
// first three characters are compared: ".ctx" matches as well as ".ct".
bool isClipTexturePath(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(slash != NULL ? slash : path, '.');
    return dot != NULL && strncmp(dot, ".ct", 3) == 0;
}

// Replaces a loaded colour image by its luminance (with alpha for four
// components), in the toolkit's image layout: rows of bytes, not padded.
void toMonochrome(ztTexture *tex, void *arena)
{
    unsigned int *image = NULL;
    int comp = 0, s = 0, t = 0, r = 0;
    ztGetTexImage(tex, &image, &comp, &s, &t, &r);
    // One- and two-component images have no colour to reduce, and images with depth are left as
    // they are.
    if (image == NULL || (comp != 3 && comp != 4) || r > 1 || s <= 0 || t <= 0)
        return;
    // 3 components become 1, and 4 become 2, so alpha survives as the second byte.
    const int outComp = comp - 2;
    const size_t inRow = (size_t)s * comp;
    const size_t outRow = (size_t)s * outComp;
    // Rounded up to a multiple of 4, as the image is handed over as unsigned ints: a 5 by 3 image
    // of one component needs 15 bytes and gets 16.
    const size_t bytes = (outRow * (size_t)t + 3) & ~(size_t)3;
    // ztCalloc is given the size as an unsigned int; a larger one would be cut and the loop would
    // write past the block.
    if (bytes > 0xffffffffu)
        return;
    uint8_t *out = static_cast<uint8_t *>(ztCalloc(1, (unsigned int)bytes, arena));
    if (out == NULL)
        return;
    const uint8_t *in = reinterpret_cast<const uint8_t *>(image);
    for (int y = 0; y < t; y++) {
        const uint8_t *src = in + inRow * (size_t)y;
        uint8_t *dst = out + outRow * (size_t)y;
        for (int x = 0; x < s; x++, src += comp, dst += outComp) {
            // The weights add up to 1, so the sum stays within a byte; the cast drops the
            // fraction. (200, 100, 50) gives 60 + 59 + 5.5, stored as 124.
            dst[0] = (uint8_t)(0.3f * src[0] + 0.59f * src[1] + 0.11f * src[2]);
            if (comp == 4)
                dst[1] = src[3];
        }
    }
    // The new image goes in before the old one is deleted, so the texture is not left pointing at
    // freed memory.
    ztTexImage(tex, reinterpret_cast<unsigned int *>(out), outComp, s, t, r);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    converted texture to monochrome.");
    if (ztDelete(image) <= 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "    failed to delete color image!");
}

// Answers a texture even when the image or its attributes could not be loaded. It is still named,
// so later faces find it in the shared list instead of trying the file again. The caller owns one
// reference.
ztTexture *NewZtTexture(const char *path, const uint8_t *attr, ztTexture *detail, void *arena)
{
    ztTexture *tex = ztNewTex(arena);
    if (tex == NULL)
        return NULL;
    ztRef(tex);
    if (!ztLoadTexFile(tex, path)) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE, "  could not load texture file %s", path);
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "  loaded texture file %s", path);
        if (doMonochrome)
            toMonochrome(tex, arena);
    }
    // GetSharedTexIndex compares this name with the path it is given, so it must be exactly the
    // path the texture was asked for by.
    ztTexName(tex, path);
    if (detail != NULL) {
        int level = 0;
        // The level belongs to the detail texture, which got it from its own attributes when it
        // was built; the base texture takes it over with the binding.
        ztGetTexDetail(detail, &level, NULL);
        ztTexDetail(tex, level, detail);
    }
    if (attr == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE, "  could not load attribute file for texture %s",
                 path);
        return tex;
    }
    // The filters must be set before the splines: vkTexSpline reads them back from the texture to
    // choose the kind of curve.
    vkTexFilter(tex, ZTTEX_MINFILTER, vkAttrInt(attr, A_MINFILTER));
    vkTexFilter(tex, ZTTEX_MAGFILTER, vkAttrInt(attr, A_MAGFILTER));
    vkTexFilter(tex, ZTTEX_MAGFILTER_B, vkAttrInt(attr, A_MAGFILTER_ALPHA));
    vkTexFilter(tex, ZTTEX_MAGFILTER_A, vkAttrInt(attr, A_MAGFILTER_COLOR));
    vkTexSpline(tex, ZTTEX_MAGFILTER, attr);
    vkTexSpline(tex, ZTTEX_MAGFILTER_B, attr);
    vkTexSpline(tex, ZTTEX_MAGFILTER_A, attr);
    vkTexFormat(tex, attr);
    vkTexRepeat(tex, attr);
    // Stores just the level, with no texture bound. A base texture built later with this one as
    // its detail reads it back.
    if (vkAttrInt(attr, A_USE_DETAIL) != 0)
        ztTexDetail(tex, vkDetailLevel(vkAttrInt(attr, A_DETAIL_M)), NULL);
    return tex;
}

// Unlike NewZtTexture, answers NULL when the file cannot be loaded. The attributes are not
// applied, only reported when absent, and a detail texture is refused with a notice. The caller
// owns one reference here too.
ztTexture *NewZtClipTexture(const char *path, const uint8_t *attr, ztTexture *detail)
{
    ztClipTexture *ct = ztdLoadClipTexture(path);
    if (ct == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE, "  could not load texture file %s", path);
        return NULL;
    }
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "  loaded clip texture file %s", path);
    ztRef(ct);
    ztTexName(ct, path);
    if (detail != NULL) {
        const char *dn = ztGetTexName(detail);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  attempted detail texture on clip texture, ignored");
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    clip texture : %s", path);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    ignore detail: %s", dn != NULL ? dn : "");
    }
    if (attr == NULL)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE, "  could not load attribute file for texture %s",
                 path);
    return ct;
}

// Matches by name alone, so the first use of a file settles its attributes and detail binding; a
// later call with another detail gets the texture as it is. ValidateTexDetail reports that case.
int GetSharedTexIndex(const char *path, const uint8_t *attr, ztTexture *detail, int kind,
                      int index)
{
    auto named = [path](const fltSharedObj *s) {
        const char *name = ztGetTexName(static_cast<const ztTexture *>(s->object));
        return name != NULL && strcmp(name, path) == 0;
    };
    int i = vkFindShared(SharedTexList, FLT_KEY_TEXTURE, named);
    // A file already loaded as a detail texture is shared with faces that use it as a base, and
    // the other way round.
    if (i < 0)
        i = vkFindShared(SharedTexList, FLT_KEY_DETAIL, named);
    if (i >= 0)
        return i;
    ztTexture *tex = NewTexture(path, attr, detail, vkSharedArena());
    if (tex == NULL)
        return -1;
    fltSharedObj *s = vkAddSharedObj(SharedTexList, tex, kind, index);
    ztMemory::unrefDelete(tex); // the shared object holds it now
    // The index relies on the new object having been appended at the end of the list.
    return s != NULL ? SharedTexList->getNum() - 1 : -1;
}

// Answers "" for a missing texture or name, so the result can go straight to a %s.
const char *texName(const ztTexture *t)
{
    const char *n = t != NULL ? ztGetTexName(t) : NULL;
    return n != NULL ? n : "";
}

// Takes -1 and any other index outside the list as "none". The object's type is not checked: T
// must be the type that list holds.
template <class T> T *shared(ztList *list, int i)
{
    if (list == NULL || i < 0 || i >= list->getNum() || (*list)[i] == NULL)
        return NULL;
    return static_cast<T *>(static_cast<fltSharedObj *>((*list)[i])->object);
}

} // namespace

// Copies the bytes, so attr needs no alignment. There is no bounds check: attr must be a converted
// block of host-order words, with offset + 4 within it.
int32_t vkAttrInt(const uint8_t *attr, int offset)
{
    int32_t v;
    memcpy(&v, attr + offset, 4);
    return v;
}

float vkAttrFloat(const uint8_t *attr, int offset)
{
    float v;
    memcpy(&v, attr + offset, 4);
    return v;
}

// Gives log2(m) - 6: 64 gives 0, 16 gives -2 and 256 gives 2. A value of 0 or below is passed
// through unchanged.
int vkDetailLevel(int32_t m)
{
    if (m <= 0)
        return m;
    int log2m = 0;
    // Ends by a shift of 31 at the latest, as m is positive, so the shift stays within the width
    // of the type.
    while ((m >> (log2m + 1)) != 0)
        log2m++;
    // log2(m) - 6 truncated toward zero: a fractional logarithm below 6
    // rounds up to the next integer.
    if (log2m < 6 && (m & (m - 1)) != 0)
        log2m++;
    // For m = 20 the loop stops at 4 and the step above makes it 5, giving -1, as 4.32 - 6 = -1.68
    // truncates to -1. For m = 100 it stays at 6 and gives 0.
    return log2m - 6;
}

// Edits in place by dropping each slash that another slash follows: "a//b///c" becomes "a/b/c".
// The write position never passes the read position, so no second buffer is needed.
void fltCleanPathname(char *path)
{
    if (path == NULL)
        return;
    char *out = path;
    for (const char *in = path; *in; in++)
        if (!(in[0] == '/' && in[1] == '/'))
            *out++ = *in;
    *out = '\0';
}

// NULL means there is no readable regular file; an empty or short file still answers a block, with
// zeros for what it lacks. The result points into the static block and is good until the next
// conversion.
const uint8_t *GetTextureAttr(const char *path)
{
    if (path == NULL)
        return NULL;
    const std::string name = std::string(path) + ".attr";
    // Non-blocking, so that a pipe or device of that name cannot hang the
    // load; only regular files are read.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return NULL;
    }
    uint8_t bytes[VK_TEXTURE_ATTR_BYTES];
    size_t got = 0;
    // A read may answer fewer bytes than asked, so it repeats until the block is full. An error
    // ends the loop just as the end of the file does, and the bytes read so far are used.
    while (got < sizeof bytes) {
        const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    return vkConvertTextureAttr(bytes, got);
}

// Bytes beyond the block are ignored. The input must not be the block itself, which is cleared
// before the copy.
const uint8_t *vkConvertTextureAttr(const uint8_t *bytes, size_t n)
{
    if (n > sizeof AttrBlock.bytes)
        n = sizeof AttrBlock.bytes;
    // Without this a short file would leave the previous texture's values in the fields it does
    // not reach.
    memset(AttrBlock.bytes, 0, sizeof AttrBlock.bytes);
    if (n > 0)
        memcpy(AttrBlock.bytes, bytes, n);
    for (const SwapRange &r : SWAPS)
        swapWords(AttrBlock.bytes + r.from, r.to - r.from, r.word);
    return AttrBlock.bytes;
}

// The arena serves ordinary textures only. Either way the caller must release the one reference it
// receives.
ztTexture *NewTexture(const char *path, const uint8_t *attr, ztTexture *detail, void *arena)
{
    return isClipTexturePath(path) ? NewZtClipTexture(path, attr, detail)
                                   : NewZtTexture(path, attr, detail, arena);
}

// A value without a mapping changes nothing: 3 as the minification filter sets 0x1010, while 2 as
// a magnification filter is skipped. Other selectors are ignored.
void vkTexFilter(ztTexture *tex, int selector, int value)
{
    int mapped;
    if (selector == ZTTEX_MINFILTER)
        mapped = lookup(MIN_FILTERS, value);
    else if (selector == ZTTEX_MAGFILTER || selector == ZTTEX_MAGFILTER_A ||
             selector == ZTTEX_MAGFILTER_B)
        mapped = lookup(MAG_FILTERS, value);
    else
        return;
    if (mapped != NONE)
        ztTexFilter(tex, selector, mapped);
}

void vkTexFormat(ztTexture *tex, const uint8_t *attr)
{
    const int in = lookup(INTERNAL_FORMATS, vkAttrInt(attr, A_INTERNAL_FORMAT));
    if (in != NONE)
        ztTexFormat(tex, ZTTEX_INTERNAL_FORMAT, in);
    const int ex = lookup(EXTERNAL_FORMATS, vkAttrInt(attr, A_EXTERNAL_FORMAT));
    if (ex != NONE)
        ztTexFormat(tex, ZTTEX_EXTERNAL_TYPE, ex);
}

void vkTexRepeat(ztTexture *tex, const uint8_t *attr)
{
    static const struct {
        int selector, offset;
    } fields[] = {{ZTTEX_WRAP, A_WRAP}, {GL_TEXTURE_WRAP_S, A_WRAP_S}, {GL_TEXTURE_WRAP_T, A_WRAP_T}};
    // ZTTEX_WRAP is applied first, so the S and T fields have the last word.
    for (const auto &f : fields) {
        const int w = lookup(WRAPS, vkAttrInt(attr, f.offset));
        if (w != NONE)
            ztTexRepeat(tex, f.selector, w);
    }
}

void vkTexSpline(ztTexture *tex, int selector, const uint8_t *attr)
{
    if (attr == NULL || vkAttrInt(attr, A_USE_LOD_SCALE) == 0)
        return;
    if (selector != ZTTEX_MAGFILTER && selector != ZTTEX_MAGFILTER_A && selector != ZTTEX_MAGFILTER_B)
        return;
    // Read from the texture, not from the block, so a filter value that vkTexFilter skipped is not
    // taken for a setting.
    const int f = ztGetTexFilter(tex, selector);
    int kind;
    if (!filterSet(f))
        return;
    // Sharpen wins when both flags are set; a filter with neither flag needs no curve.
    if (f & ZTTEX_SHARPEN)
        kind = 2;
    else if (f & ZTTEX_DETAIL)
        kind = 3;
    else
        return;
    ztVec2 pts[4];
    for (int i = 0; i < 4; i++) {
        pts[i][0] = vkAttrFloat(attr, A_LOD_POINTS + 8 * i);
        pts[i][1] = vkAttrFloat(attr, A_LOD_POINTS + 8 * i + 4);
    }
    // Written as a negation so that a NaN is refused too. The first point may have any LOD, but
    // the second must lie above 0.
    if (!(pts[1][0] > 0.0f))
        return;
    // A third or fourth point whose LOD is not above 0 repeats the last
    // point taken, so the curve stays flat beyond it.
    for (int i = 2; i < 4; i++)
        if (!(pts[i][0] > 0.0f))
            pts[i] = pts[i - 1];
    // With LODs of 0, 2, 0 and 5, the third point has become a copy of the second, while the
    // fourth is kept.
    ztTexSpline(tex, kind, pts, vkAttrFloat(attr, A_CLAMP));
}

int GetTextureFromDisk(ztTexture *detail, int kind, int index)
{
    VkFile *file = CurVkFile;
    const char *name = fltGetTexRefFile(file, index);
    if (name == NULL)
        return -1;
    char found[ZT_FILEPATH_MAX + 2];
    // Looked for beside the file whose palette names it, after the search
    // path. A path that does not fit the texture cache is not found, never
    // cut.
    if (!vkFindNamedFile(name, vkPaletteFile(file, VK_OVERRIDE_TEXTURE), found, R_OK) ||
        strlen(found) >= VK_TEXTURE_PATH_BYTES) {
        // Remembers the failure, so GetTexture answers -1 for the next face with this index
        // without searching the disk or repeating the notice.
        fltCacheTexEntry(file, index, VK_TEXTURE_NOTFOUND, NULL);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE, "  could not find texture file %s", name);
        return -1;
    }
    // Uses the path as the search gave it, because the side file is looked for beside that name
    // and not beside the canonical one. It must run before the fallback below edits `found`.
    const uint8_t *attr = GetTextureAttr(found);
    // A texture is the image file found on disk, named by its canonical
    // path: one file reached through any spelling of its path (or from
    // any current folder) is one texture, and two files of one name in
    // two folders are two. A path is never mistaken for another file,
    // which a device and inode could be once their file is gone and the
    // texture lives on. A file whose canonical path cannot be had or
    // does not fit the cache keeps the path as found.
    char canonical[VK_TEXTURE_PATH_BYTES];
    // Points at `found` itself, so the cleaning in the else branch shows through `path`.
    const char *path = found;
    if (vkCanonicalPath(found, canonical, sizeof canonical))
        path = canonical;
    else
        fltCleanPathname(found);
    const int i = GetSharedTexIndex(path, attr, detail, kind, index);
    // Written even when no texture came of it: a clip texture that failed to load is tried again
    // by the next face. attr is still this texture's, as no other side file has been read since.
    fltCacheTexEntry(file, index, path, attr);
    return i;
}

int GetTexture(ztTexture *detail, int kind, int index)
{
    if (CurVkFile == NULL || SharedTexList == NULL)
        return -1;
    const vkTexCacheEntry *e = fltGetCacheTexEntry(CurVkFile, index);
    if (e != NULL && e->path != NULL) {
        if (strcmp(e->path, VK_TEXTURE_NOTFOUND) == 0)
            return -1;
        // The cache supplies a path and attributes, not a list index, so a texture no longer in
        // the shared list is built again without another search of the disk.
        return GetSharedTexIndex(e->path, static_cast<const uint8_t *>(e->attr), detail, kind,
                                 index);
    }
    return GetTextureFromDisk(detail, kind, index);
}

int GetTexEnvMode(const uint8_t *attr)
{
    if (attr == NULL)
        return GL_MODULATE;
    switch (vkAttrInt(attr, A_ENVIRONMENT)) {
    case 1: return GL_BLEND;
    case 2: return GL_DECAL;
    default: return GL_MODULATE;
    }
}

// Needs the cache entry that GetTexture leaves for this index, so it must run after it; with no
// entry, or one marked not found, it answers -1.
int GetTexEnv(vkPolyState *ps, int index)
{
    const vkTexCacheEntry *e = CurVkFile != NULL ? fltGetCacheTexEntry(CurVkFile, index) : NULL;
    if (e == NULL || e->path == NULL || strcmp(e->path, VK_TEXTURE_NOTFOUND) == 0 ||
        SharedTevList == NULL)
        return -1;
    float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (ps->flags & VK_PS_COLOR2)
        vkConvColor(c, (ps->flags & VK_PS_PACKED) != 0, ps->color2, 1.0f);
    const int mode = GetTexEnvMode(static_cast<const uint8_t *>(e->attr));
    const int i = vkFindShared(SharedTevList, FLT_KEY_TEXENV, [&](const fltSharedObj *s) {
        const ztTexEnv *te = static_cast<const ztTexEnv *>(s->object);
        if (ztGetTEnvMode(te) != mode)
            return false;
        // The colour counts only for GL_BLEND, so faces of any colour share one environment in the
        // other modes.
        if (mode != GL_BLEND)
            return true;
        float b[4];
        ztGetTEnvBlendColor(te, &b[0], &b[1], &b[2], &b[3]);
        // The tolerance is two steps of an 8-bit channel, about 0.0078: 0.500 and 0.507 match,
        // 0.500 and 0.510 do not. The negated test makes a NaN a mismatch.
        for (int k = 0; k < 4; k++)
            if (!(fabsf(b[k] - c[k]) <= COLOR_TOL))
                return false;
        return true;
    });
    if (i >= 0)
        return i;
    ztTexEnv *te = ztNewTEnv(vkSharedArena());
    if (te == NULL)
        return -1;
    ztTEnvMode(te, mode);
    if (mode == GL_BLEND)
        ztTEnvBlendColor(te, c[0], c[1], c[2], c[3]);
    // No reference was taken on te here, so there is none to give back, unlike in
    // GetSharedTexIndex.
    return vkAddShared(SharedTevList, te, FLT_KEY_TEXENV, index);
}

// Builds linear texture generation from a texture mapping record, or reuses one with equal modes
// and planes. The record's fields must already be in host order, as they are read with get.
int GetTexGen(vkPolyState *, int index)
{
    if (CurVkFile == NULL || SharedTgnList == NULL)
        return -1;
    const uint8_t *rec = fltFindTexMap(CurVkFile, index);
    if (rec == NULL)
        return -1;
    const fltRecord r = fltRecord::at(rec, 0);
    const int32_t type = r.get<int32_t>(32, 0);
    // The defaults make a short record fail the next test: a missing type reads as 0, and a
    // missing warped field as 1.
    const int32_t warped = r.get<int32_t>(36, 1);
    if (warped != 0 || !(type == 2 || (type == 1 && doTextureMap)))
        return -1;
    // Guards the division below: a multiplier of 0 counts as 1.
    const double unit = CurVkFile->unitMult != 0.0 ? CurVkFile->unitMult : 1.0;
    float m[4][4];
    // Sixteen doubles, row by row from byte 40: m[1][2] is at 40 + 8 * 6 = 88. Elements beyond the
    // record's end read as 0.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = (float)(r.get<double>(40 + 8 * (4 * i + j), 0.0) / unit);
    // One mode per coordinate in the order S, T, R, Q. R is always off, and Q is generated for
    // type 2 only.
    const int modes[4] = {GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, 0, type == 2 ? GL_OBJECT_LINEAR : 0};
    const int i = vkFindShared(SharedTgnList, FLT_KEY_TEXGEN, [&](const fltSharedObj *s) {
        const ztTexGen *tg = static_cast<const ztTexGen *>(s->object);
        for (int c = 0; c < 4; c++) {
            float p[4];
            ztGetTGenPlane(tg, c, &p[0], &p[1], &p[2], &p[3]);
            if (ztGetTGenMode(tg, c) != modes[c])
                return false;
            // Column c of the matrix is the plane of coordinate c, hence m[k][c] and not m[c][k].
            for (int k = 0; k < 4; k++)
                if (!(fabsf(p[k] - m[k][c]) <= 1e-7f))
                    return false;
        }
        return true;
    });
    if (i >= 0)
        return i;
    ztTexGen *tg = ztNewTGen(vkSharedArena());
    if (tg == NULL)
        return -1;
    for (int c = 0; c < 4; c++) {
        ztTGenMode(tg, c, modes[c]);
        // Set even where the mode is 0, because the search above compares all four planes;
        // otherwise an equal mapping might not be found again.
        ztTGenPlane(tg, c, m[0][c], m[1][c], m[2][c], m[3][c]);
    }
    return vkAddShared(SharedTgnList, tg, FLT_KEY_TEXGEN, index);
}

// One detail filter among the three magnification selectors is enough for a 1.
int HasDetailMagFilter(const ztTexture *tex)
{
    static const int selectors[] = {ZTTEX_MAGFILTER, ZTTEX_MAGFILTER_B, ZTTEX_MAGFILTER_A};
    for (int s : selectors) {
        const int f = ztGetTexFilter(tex, s);
        if (filterSet(f) && (f & ZTTEX_DETAIL))
            return 1;
    }
    return 0;
}

// Reports mismatches between the face's detail index and the texture's real binding, and changes
// neither.
void ValidateTexDetail(vkPolyState *ps)
{
    ztTexture *tex = shared<ztTexture>(SharedTexList, ps->texture);
    if (tex == NULL)
        return;
    ztTexture *bound = ztGetTexDetailTex(tex);
    ztTexture *want = shared<ztTexture>(SharedTexList, ps->detail);
    // GetTextures writes ps->detail only under VK_PS_DETAIL; without that flag, the value the
    // caller left there decides this test.
    if (ps->detail < 0) {
        if (HasDetailMagFilter(tex)) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                     "  polygon %s missing detail texture index, but is using base texture with "
                     "detail filter.",
                     ps->name);
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    base texture: %s", texName(tex));
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    bound detail: %s", texName(bound));
        }
        return;
    }
    if (bound == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT,
                 "  polygon %s has detail texture index, but is using base texture without "
                 "detail bind.",
                 ps->name);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    most likely detail texture not found,");
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    or base texture %s previously used as detail texture",
                 texName(tex));
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    or on polygon with missing detail index.");
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "  using texture as both base and detail not permitted in OpenGL.");
    } else if (want != bound) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                 "  polygon %s attempting new detail texture on base texture, ignored.", ps->name);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    base texture : %s", texName(tex));
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    bound detail : %s", texName(bound));
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    ignore detail: %s", texName(want));
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    polygon %s will use existing detail texture.",
                 ps->name);
    }
    if (!HasDetailMagFilter(tex))
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT,
                 "  polygon %s has detail texture index, but is using base texture without "
                 "detail filter.",
                 ps->name);
}

// Answers 1 once there is a base texture, even if the environment or the detail texture could not
// be had; those stay -1 in ps.
int GetTextures(vkPolyState *ps)
{
    if (ps->textureIndex < 0)
        return 0;
    ztTexture *detail = NULL;
    if (ps->flags & VK_PS_DETAIL) {
        // Resolved before the base, because a detail texture is bound only while the base is being
        // built.
        ps->detail = GetTexture(NULL, FLT_KEY_DETAIL, ps->detailIndex);
        detail = shared<ztTexture>(SharedTexList, ps->detail);
    }
    ps->texture = GetTexture(detail, FLT_KEY_TEXTURE, ps->textureIndex);
    ztTexture *tex = shared<ztTexture>(SharedTexList, ps->texture);
    if (tex == NULL) {
        ps->texture = -1;
        return 0;
    }
    unsigned int *image = NULL;
    int comp = 0, s, t, r;
    ztGetTexImage(tex, &image, &comp, &s, &t, &r);
    // Two and four components carry alpha. Conversion to monochrome turns 4 into 2, so the answer
    // is the same after it.
    if (comp == 2 || comp == 4)
        ps->flags |= VK_PS_TEX_ALPHA;
    ps->texEnv = GetTexEnv(ps, ps->textureIndex);
    ValidateTexDetail(ps);
    return 1;
}

// Answers 1 only when a texture generation was found or made. Without the flag or with a negative
// index ps->texGen is left untouched; a refused mapping sets it to -1.
int GetTexMap(vkPolyState *ps)
{
    if (!(ps->flags & VK_PS_TEXMAP) || ps->texMapIndex < 0)
        return 0;
    ps->texGen = GetTexGen(ps, ps->texMapIndex);
    return ps->texGen >= 0;
}

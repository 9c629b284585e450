// The palettes of the files of a load: colours decoded by format
// revision, materials, textures and texture mappings, sounds and light
// sources. Palette records stay in the file image; the lookups read them
// through their own lengths.
#include "vkfile.h"

#include <ztLight.h>
#include <ztLightSource.h>
#include <ztMatrix.h>
#include <ztMemory.h>
#include <ztArena.h>
#include <ztNotify.h>
#include <ztSCS.h>
#include <ztVec3.h>

#include <math.h>
#include <string.h>

// Stored by fltCacheTexEntry in place of a path too long to keep, so that such an entry differs
// from one cached with a NULL path.
const char VK_TEXTURE_NOTFOUND[] = "\xff";

// Resolves the override at each lookup, for the main file too, whereas installFrom is asked while
// a palette is being read and leaves the main file its own.
VkFile *vkPaletteFile(VkFile *file, int k)
{
    VkFile *ov = vkGetOverrideFile(file->overrides, k);
    return ov != NULL ? ov : file;
}

namespace {

// The colour last decoded: palette record, index and RGB.
const uint8_t *LastColorTable = NULL;
// Means something only while LastColorTable is not NULL.
uint32_t LastIndex = 0;
// Kept as handed out, after any monochrome step, so a cache hit needs no further work.
float LastColor[3];

// The block fltGetMaterial answers, overwritten by each call.
float MaterialBlock[14];

// The file whose palette of kind k is taken when the file meets its own:
// the override file, when one is named, the file is not the main file and
// the override is not the file itself; NULL when the file keeps its own.
VkFile *installFrom(VkFile *file, int k)
{
    VkFile *ov = vkGetOverrideFile(file->overrides, k);
    return ov != NULL && file != RootVkFile && ov != file ? ov : NULL;
}

// The four notices of a missing palette member.
void missing(VkFile *file, VkFile *from, const char *what, int index)
{
    // The first call opens the notice and the ZT_NFY_MORE calls continue it. Without an override,
    // `from` is the file itself and both names are the same.
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  %s indexing missing palette member", what);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    file    : %s", file->name);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    use-file: %s", from->name);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    %s index %d", what, index);
}

// Copied bytewise because p may point anywhere in a record and need not be aligned for a float.
float getF(const uint8_t *p)
{
    float f;
    memcpy(&f, p, 4);
    return f;
}

void putF(uint8_t *p, float f) { memcpy(p, &f, 4); }

// Gives -1 for a field the record is too short to have. Callers that refuse negative indices
// beforehand can therefore never match such a record.
int32_t recInt(const uint8_t *record, int offset)
{
    return fltRecord::at(record, 0).get<int32_t>(offset, -1);
}

// Searches a list of palette records for the one whose index field (at
// `field`) equals index: the record at position index first, then the
// list from its start.
const uint8_t *findIndexed(ztList *list, int field, int index)
{
    // Needs index >= 0, as it is used as a list position unchecked; both callers turn negative
    // values away first.
    const int n = list->getNum();
    if (index < n && (*list)[index] != NULL &&
        recInt(static_cast<const uint8_t *>((*list)[index]), field) == index)
        return static_cast<const uint8_t *>((*list)[index]);
    // Reached when positions and stored indices differ. With stored indices 5, 0, 1, a search for
    // 1 finds 0 at position 1, then scans and answers the record at position 2. Among duplicates
    // the first in the list wins, unless one sits at its own position.
    for (int i = 0; i < n; i++)
        if ((*list)[i] != NULL && recInt(static_cast<const uint8_t *>((*list)[i]), field) == index)
            return static_cast<const uint8_t *>((*list)[i]);
    return NULL;
}

// The luminance of the three floats at p, written back in place.
void monoInPlace(uint8_t *p)
{
    // Goes through an aligned local array, since vkRgb2MonoDestructive takes real floats; the
    // result then changes the record in the file image itself.
    float rgb[3] = {getF(p), getF(p + 4), getF(p + 8)};
    vkRgb2MonoDestructive(rgb);
    for (int i = 0; i < 3; i++)
        putF(p + 4 * i, rgb[i]);
}

// Texture palette records: 96 bytes (an 80-byte name, the pattern index
// at 84) or 216 bytes (200, at 204).
int texNameBytes(const fltRecord &r) { return r.length >= 216 ? 200 : 80; }
// Has to choose by the same length limit as texNameBytes: the index follows directly on the 4-byte
// header and the name, 4 + 80 = 84 or 4 + 200 = 204.
int texIndexOffset(const fltRecord &r) { return r.length >= 216 ? 204 : 84; }

} // namespace

// ---------------- colour ----------------

void vkClearColorCache(void) { LastColorTable = NULL; }

// Red is in the lowest byte, and the top byte is ignored: 0x000080ff gives 1.0, 0.502 and 0.0.
void packed2rgb(float *out, uint32_t v)
{
    for (int i = 0; i < 3; i++)
        out[i] = (float)((v >> (8 * i)) & 0xffu) / 255.0f;
}

// As packed2rgb, with alpha from the top byte; out needs room for four floats.
void packed2rgba(float *out, uint32_t v)
{
    packed2rgb(out, v);
    out[3] = (float)(v >> 24) / 255.0f;
}

// The reverse of packed2rgb with alpha fixed at 255. For 1.0, 0.5, 0.0 the components become 255,
// 127.5 (128 in the default rounding mode) and 0, packed as 0xff0080ff.
uint32_t rgb2packed(const float *rgb)
{
    uint32_t v = 0xff000000u;
    for (int i = 0; i < 3; i++) {
        float c = rgb[i] * 255.0f;
        c = c > 0.0f ? (c < 255.0f ? c : 255.0f) : 0.0f; // NaN gives 0 too
        // Rounding instead of truncating lets a byte that went through packed2rgb come back
        // unchanged despite float error.
        v |= (uint32_t)lrintf(c) << (8 * i);
    }
    return v;
}

// The weights add up to 1, so greys keep their brightness. The sum is complete before the first
// write, as input and output are the same array.
void vkRgb2MonoDestructive(float *rgb)
{
    const float y = 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
    rgb[0] = rgb[1] = rgb[2] = y;
}

// Values below 4096 hold a colour number in the upper bits and an intensity in the low 7; those
// from 4096 on name one of 56 fixed colours. On false, rgb is left untouched and vkConvColor
// substitutes white.
bool convColorFrom14_1(const fltRecord &palette, uint32_t value, float *rgb)
{
    const uint32_t v = value & 0xffffu;
    int offset;
    float scale;
    if (v >= 4096) {
        const uint32_t fixed = v - 4096;
        if (fixed >= 56)
            return false;
        // The fixed colours follow the 32 colours with intensity: 4 + 32 * 6 = 196. Value 4099 is
        // fixed colour 3, at offset 214.
        offset = 196 + 6 * (int)fixed;
        scale = 1.0f / 255.0f;
    } else {
        // Value 300 is colour 2 (offset 16) at intensity 44.
        offset = 4 + 6 * (int)(v >> 7);
        // 32385 is 127 * 255, so one factor applies the intensity and brings components to the 0
        // to 1 range: 255 at intensity 127 gives 1.0.
        scale = (float)(v & 127u) / 32385.0f;
    }
    // All three 16-bit components must lie within the record, so a palette cut short fails here
    // instead of being read past its end.
    if (!palette.has(offset, 6))
        return false;
    for (int i = 0; i < 3; i++)
        rgb[i] = (float)palette.get<int16_t>(offset + 2 * i, 0) * scale;
    return true;
}

namespace {

// The 4-byte colour k of the newer layouts, times intensity/127.
bool convPacked(const fltRecord &palette, uint32_t k, uint32_t intensity, float *rgb)
{
    // Colour 3 lies at 132 + 12 = 144. At intensity 64 its components are multiplied by 64/127,
    // about 0.504; intensity 0 gives black.
    const int offset = 132 + 4 * (int)k;
    if (!palette.has(offset, 4))
        return false;
    packed2rgb(rgb, palette.get<uint32_t>(offset, 0));
    const float s = (float)intensity / 127.0f;
    for (int i = 0; i < 3; i++)
        rgb[i] *= s;
    return true;
}

} // namespace

// Uses the low 16 bits, so colour numbers reach 511: 70000 is reduced to 4464, which is colour 34
// at intensity 112.
bool convColorFrom14_2(const fltRecord &palette, uint32_t value, float *rgb)
{
    const uint32_t v = value & 0xffffu;
    return convPacked(palette, v >> 7, v & 127u, rgb);
}

// Uses the whole value, unlike convColorFrom14_2: 70000 is colour 546 at intensity 112. The first
// value refused is 1024 * 128 = 131072.
bool convColorFrom15_1(const fltRecord &palette, uint32_t v, float *rgb)
{
    if ((v >> 7) >= 1024)
        return false;
    return convPacked(palette, v >> 7, v & 127u, rgb);
}

// Works on CurVkFile and answers 1 in every case, so the result does not tell whether a palette
// was installed.
int vkConvColorTable(const uint8_t *record)
{
    VkFile *file = CurVkFile;
    if (file == NULL || record == NULL)
        return 1;
    // Table, revision and function are taken together, because the function must fit the layout of
    // the table it is given. The override's palette has to be installed by then, as its fields are
    // copied now and not looked up later.
    if (VkFile *from = installFrom(file, VK_OVERRIDE_COLOR)) {
        file->colorTable = from->colorTable;
        file->colorRevision = from->colorRevision;
        file->colorFunc = from->colorFunc;
        return 1;
    }
    // The record is kept by address, not copied, so the file image must outlive every use of the
    // table.
    file->colorTable = record;
    file->colorRevision = file->revision;
    // Revisions 1420 to 1509 inclusive take the middle layout.
    file->colorFunc = file->revision < 1420   ? convColorFrom14_1
                      : file->revision > 1509 ? convColorFrom15_1
                                              : convColorFrom14_2;
    // The cache knows a table by its address alone; a new palette at an address used before would
    // otherwise answer with the old colours.
    vkClearColorCache();
    return 1;
}

// A packed value carries its own alpha and the alpha argument is ignored; an index takes its
// colour from the current file's table and its alpha from the argument.
void vkConvColor(float *out, int packed, uint32_t value, float alpha)
{
    if (packed) {
        packed2rgba(out, value);
    } else {
        // Set ahead of the cache test, since a hit copies three floats and returns.
        out[3] = alpha;
        VkFile *file = CurVkFile;
        const uint8_t *table = file != NULL ? file->colorTable : NULL;
        if (table != NULL && table == LastColorTable && value == LastIndex) {
            memcpy(out, LastColor, sizeof LastColor);
            return;
        }
        // The table test comes first because a NULL file also means a NULL table, which keeps file
        // from being dereferenced here.
        if (table == NULL || file->colorFunc == NULL ||
            !file->colorFunc(fltRecord::at(table, 0), value, out)) {
            out[0] = out[1] = out[2] = 1.0f;
            // One notice per file, whichever of the two problems comes first; later bad indices
            // turn white silently.
            if (file == NULL || !file->colorReported) {
                if (table == NULL)
                    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                             "  colour index %u used without a colour palette in %s, using white",
                             value, file != NULL ? file->name : "(no file)");
                else
                    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                             "  colour index %u beyond the colour palette of %s, using white",
                             value, file->name);
                if (file != NULL)
                    file->colorReported = true;
            }
        }
        if (doMonochrome)
            vkRgb2MonoDestructive(out);
        // The white of a failed lookup is remembered too, so a repeated bad index does not go
        // through the conversion again.
        if (table != NULL) {
            LastColorTable = table;
            LastIndex = value;
            memcpy(LastColor, out, sizeof LastColor);
        }
        return;
    }
    if (doMonochrome)
        vkRgb2MonoDestructive(out);
}

// ---------------- materials ----------------

int vkConvMatTable(const uint8_t *record, int monochrome)
{
    VkFile *file = CurVkFile;
    if (file == NULL || record == NULL)
        return 1;
    // Shares the override's entries as they are. They went through any monochrome step when that
    // file installed them.
    if (VkFile *from = installFrom(file, VK_OVERRIDE_MATERIAL)) {
        file->matTable = from->matTable;
        return 1;
    }
    // A record of any other size than 4 + 64 * 184 = 11780 bytes is ignored and matTable stays as
    // it was. This check lets fltGetMaterial index the table with no test beyond index < 64.
    if (fltRecord::at(record, 0).length != 4 + 64 * 184)
        return 1;
    // The const is cast away because the monochrome step below writes into the file image.
    uint8_t *entries = const_cast<uint8_t *>(record) + 4;
    file->matTable = entries;
    // Each entry starts with four colours of 12 bytes; shininess and alpha behind them are not
    // touched. Colour 1 of entry 2 is at 2 * 184 + 12 = 380 from the first entry.
    if (monochrome)
        for (int e = 0; e < 64; e++)
            for (int c = 0; c < 4; c++)
                monoInPlace(entries + 184 * e + 12 * c);
    return 1;
}

// The minimum of 84 bytes covers what fltGetMaterial later reads unchecked: 14 floats from offset
// 24, ending at 80. The list keeps the record's address, not a copy.
void fltAddMaterial(ztList *list, uint8_t *record, int monochrome)
{
    if (list == NULL || record == NULL || fltRecord::at(record, 0).length < 84)
        return;
    list->add(record);
    if (monochrome)
        for (int c = 0; c < 4; c++)
            monoInPlace(record + 24 + 12 * c);
}

// The block returned is shared by all calls, so a caller that needs two materials at once must
// copy the first. A negative index gives NULL without a notice, an unknown one NULL with a notice.
float *fltGetMaterial(VkFile *file, int index)
{
    if (index < 0 || file == NULL)
        return NULL;
    VkFile *from = vkPaletteFile(file, VK_OVERRIDE_MATERIAL);
    const uint8_t *src = NULL;
    // The revision asked is that of the file that owns the palette, since its records decide the
    // layout, not those of the file being converted.
    if (from->revision > 1509) {
        const uint8_t *rec = findIndexed(from->materials, 4, index);
        if (rec != NULL)
            src = rec + 24;
    } else if (from->matTable != NULL && index < 64) {
        src = from->matTable + 184 * index;
    }
    if (src == NULL) {
        missing(file, from, "material", index);
        return NULL;
    }
    // Ambient, diffuse, specular, emissive, shininess and alpha lie in
    // that order in both layouts; copied, as records are not aligned.
    for (int i = 0; i < 14; i++)
        MaterialBlock[i] = getF(src + 4 * i);
    return MaterialBlock;
}

// ---------------- textures and texture mappings ----------------

int GetTexRefIndex(VkFile *, const uint8_t *record)
{
    const fltRecord r = fltRecord::at(record, 0);
    return r.get<int32_t>(texIndexOffset(r), -1);
}

// Answers the position in the list, not the pattern index, and the texture cache uses the same
// position. With patterns 7 and 3 listed, pattern 3 gives 1. For duplicates the first counts.
int FindTextureRefIndex(VkFile *file, int patternIndex)
{
    ztList *list = file->textures;
    for (int i = 0; i < list->getNum(); i++)
        if ((*list)[i] != NULL &&
            GetTexRefIndex(file, static_cast<const uint8_t *>((*list)[i])) == patternIndex)
            return i;
    return -1;
}

const uint8_t *FindTextureRef(VkFile *file, int patternIndex)
{
    const int i = FindTextureRefIndex(file, patternIndex);
    return i < 0 ? NULL : static_cast<const uint8_t *>((*file->textures)[i]);
}

// Answers a static buffer that the next call overwrites; callers must copy a name they want to
// keep.
const char *fltGetTexRefFile(VkFile *file, int patternIndex)
{
    // The name, bounded by its field: a name that fills the field has no
    // NUL of its own.
    static char name[201];
    VkFile *from = vkPaletteFile(file, VK_OVERRIDE_TEXTURE);
    const uint8_t *rec = FindTextureRef(from, patternIndex);
    if (rec == NULL) {
        missing(file, from, "texture", patternIndex);
        return NULL;
    }
    const fltRecord r = fltRecord::at(rec, 0);
    // At most 200 characters are taken, which with the NUL fills the 201 bytes of the buffer.
    const size_t n = strnlen(reinterpret_cast<const char *>(rec) + 4, (size_t)texNameBytes(r));
    memcpy(name, rec + 4, n);
    name[n] = '\0';
    return name;
}

// Stores copies of path and attributes with the file that owns the texture palette, so files
// sharing an override share its entries. A pattern index that the palette does not have is dropped
// silently.
void fltCacheTexEntry(VkFile *file, int patternIndex, const char *path, const void *attr)
{
    VkFile *from = vkPaletteFile(file, VK_OVERRIDE_TEXTURE);
    const int i = FindTextureRefIndex(from, patternIndex);
    if (i < 0)
        return;
    ztList *cache = from->texCache;
    // The first entry for a texture stays; a second one is reported and discarded.
    if (i < cache->getNum() && (*cache)[i] != NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  duplicate texture path cache hit");
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    file    : %s", file->name);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    use-file: %s", from->name);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    texture index %d, hit %d", patternIndex, i);
        return;
    }
    // Zeroed memory leaves path and attr NULL when they are not given or cannot be allocated,
    // which fltFreeTextureCache relies on.
    vkTexCacheEntry *e =
        static_cast<vkTexCacheEntry *>(ztCalloc(1, sizeof(vkTexCacheEntry), NULL));
    if (e == NULL)
        return;
    if (path != NULL) {
        // A path of exactly VK_TEXTURE_PATH_BYTES characters is refused as well, as its NUL would
        // not fit; the strcpy below depends on this.
        if (strnlen(path, VK_TEXTURE_PATH_BYTES) >= VK_TEXTURE_PATH_BYTES) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE,
                     "  texture path for index %d longer than %d characters, taken as not found",
                     patternIndex, VK_TEXTURE_PATH_BYTES - 1);
            path = VK_TEXTURE_NOTFOUND;
        }
        e->path = static_cast<char *>(ztCalloc(1, VK_TEXTURE_PATH_BYTES, NULL));
        if (e->path != NULL)
            strcpy(e->path, path);
    }
    // Always copies VK_TEXTURE_ATTR_BYTES, so attr must point to at least that many.
    if (attr != NULL) {
        e->attr = ztMalloc(VK_TEXTURE_ATTR_BYTES, NULL);
        if (e->attr != NULL)
            memcpy(e->attr, attr, VK_TEXTURE_ATTR_BYTES);
    }
    // Pads with NULL up to position i to keep the cache parallel to the texture list: with 2
    // entries and i = 4, positions 2, 3 and 4 are added, then 4 is set.
    while (cache->getNum() <= i)
        cache->add(NULL);
    (*cache)[i] = e;
}

// NULL means an unknown texture or one with nothing cached yet. The entry remains the cache's own
// and must not be freed by the caller.
vkTexCacheEntry *fltGetCacheTexEntry(VkFile *file, int patternIndex)
{
    VkFile *from = vkPaletteFile(file, VK_OVERRIDE_TEXTURE);
    const int i = FindTextureRefIndex(from, patternIndex);
    if (i < 0 || i >= from->texCache->getNum())
        return NULL;
    return static_cast<vkTexCacheEntry *>((*from->texCache)[i]);
}

// Frees the file's own cache and never that of its override, which other files may still use.
void fltFreeTextureCache(VkFile *file)
{
    ztList *cache = file->texCache;
    if (cache == NULL)
        return;
    for (int i = 0; i < cache->getNum(); i++) {
        vkTexCacheEntry *e = static_cast<vkTexCacheEntry *>((*cache)[i]);
        if (e == NULL)
            continue;
        if (e->path != NULL)
            ztFree(e->path);
        if (e->attr != NULL)
            ztFree(e->attr);
        ztFree(e);
    }
    ztMemory::checkDelete(cache);
    // Makes a second call harmless. The other cache methods read texCache untested, so they must
    // not be called for this file, or for files it overrides, after this.
    file->texCache = NULL;
}

// Mappings follow the texture override, having no kind of their own, and carry their index at
// offset 8.
const uint8_t *fltFindTexMap(VkFile *file, int mappingIndex)
{
    if (mappingIndex < 0)
        return NULL;
    VkFile *from = vkPaletteFile(file, VK_OVERRIDE_TEXTURE);
    const uint8_t *rec = findIndexed(from->texMaps, 8, mappingIndex);
    if (rec == NULL)
        missing(file, from, "tex. map", mappingIndex);
    return rec;
}

// ---------------- sounds ----------------

int vkConvSoundTable(VkFile *file)
{
    // With an override nothing is adopted: fltGetSoundFile goes to the override's table itself, so
    // each table keeps a single owner to close it.
    if (file == NULL || file->cursor == NULL || installFrom(file, VK_OVERRIDE_SOUND) != NULL)
        return 1;
    // The table of an earlier sound palette is closed before its pointer is replaced.
    fltKeyTableClose(file->soundTable);
    file->soundTable = fltKeyTableRead(file->cursor, file->end);
    return 1;
}

const char *fltGetSoundFile(VkFile *file, int soundIndex)
{
    // Must precede the cast to unsigned below, which would turn a negative index into a large key.
    if (soundIndex < 0)
        return NULL;
    VkFile *from = vkPaletteFile(file, VK_OVERRIDE_SOUND);
    const char *name =
        static_cast<const char *>(fltKeyTableFind(from->soundTable, (uint32_t)soundIndex, 0));
    if (name == NULL)
        missing(file, from, "sound", soundIndex);
    return name;
}

// ---------------- light sources ----------------

namespace {

// Light-source record flags, numbered by the format from the most
// significant bit.
const uint32_t kLightEnabled = 0x80000000u;
const uint32_t kLightGlobal = 0x40000000u;

} // namespace

// Matches the palette index at offset 16 of the light record with the one at offset 4 of each
// palette record. It gives no notice; vkMakeLSource reports a miss.
const uint8_t *findLtSrcPal(VkFile *file, const uint8_t *lightRecord)
{
    const int32_t index = recInt(lightRecord, 16);
    ztList *list = vkPaletteFile(file, VK_OVERRIDE_LTSRC)->lightPalettes;
    for (int i = 0; i < list->getNum(); i++)
        if ((*list)[i] != NULL && recInt(static_cast<const uint8_t *>((*list)[i]), 4) == index)
            return static_cast<const uint8_t *>((*list)[i]);
    return NULL;
}

// Flags, position and angles come from the light record; colours, type and cone come from the
// palette record it names.
ztLightSource *vkMakeLSource(VkFile *file, const uint8_t *lightRecord)
{
    const fltRecord rec = fltRecord::at(lightRecord, 0);
    const uint32_t flags = rec.get<uint32_t>(24, 0);
    const uint8_t *pal = findLtSrcPal(file, lightRecord);
    ztLightSource *ls = ztNewLSource();
    if (ls == NULL)
        return NULL;
    if (!(flags & kLightEnabled))
        ztLSourceOff(ls);
    // A missing palette still yields a light with default settings, switched off if the record
    // says so; NULL is left for a failed allocation.
    if (pal == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  light source indexing missing palette member");
        // The precision bounds the name to its 8 bytes, which need not end in a NUL.
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "    creating default light for %.8s",
                 reinterpret_cast<const char *>(lightRecord) + 4);
        return ls;
    }
    const fltRecord p = fltRecord::at(pal, 0);
    const int which[3] = {ZTLT_AMBIENT, ZTLT_DIFFUSE, ZTLT_SPECULAR};
    for (int c = 0; c < 3; c++) {
        // The colours are 16 bytes apart, at 40, 56 and 72; the last 4 bytes of each are not read.
        const int at = 40 + 16 * c;
        ztLSourceColor(ls, which[c], p.get<float>(at, 0.0f), p.get<float>(at + 4, 0.0f),
                       p.get<float>(at + 8, 0.0f));
    }
    ztMatrix m;
    ztMakeEulerMat(&m, rec.get<float>(56, 0.0f), rec.get<float>(60, 0.0f), 0.0f);
    // The direction is the Y axis turned by the record's two angles; with both 0 it stays (0, 1,
    // 0).
    ztVec3 up(0.0f, 1.0f, 0.0f), d;
    ztXformPt3(&d, &up, &m);
    const int32_t type = p.get<int32_t>(88, -1);
    // As in OpenGL, a fourth coordinate of 0 makes the light infinitely distant and 1 gives it a
    // place. An unknown type sets neither.
    if (type == 0) {
        ztLSourcePos(ls, d.vec[0], d.vec[1], d.vec[2], 0.0f);
    } else if (type == 1 || type == 2) {
        // Scaled in double and narrowed afterwards, which keeps more precision for large
        // coordinates.
        ztLSourcePos(ls, (float)(rec.get<double>(32, 0.0) * file->unitMult),
                     (float)(rec.get<double>(40, 0.0) * file->unitMult),
                     (float)(rec.get<double>(48, 0.0) * file->unitMult), 1.0f);
        if (type == 2) {
            ztSpotLSourceDir(ls, d.vec[0], d.vec[1], d.vec[2]);
            ztSpotLSourceCone(ls, p.get<float>(132, 0.0f), p.get<float>(136, 0.0f));
        }
    }
    return ls;
}

// The block comes zeroed from the shared arena; NULL means it could not be allocated.
vkLightSrcCb *vkSetLIGHTSRCcb(const uint8_t *lightRecord, ztNode *node)
{
    vkLightSrcCb *cb =
        static_cast<vkLightSrcCb *>(ztCalloc(1, sizeof(vkLightSrcCb), ztGetSharedArena()));
    if (cb == NULL)
        return NULL;
    const fltRecord rec = fltRecord::at(lightRecord, 0);
    cb->paletteIndex = rec.get<int32_t>(16, 0);
    cb->global = (rec.get<uint32_t>(24, 0) & kLightGlobal) ? 1 : 0;
    // Accepts a node of exactly the SCS type; derived types and other nodes give NULL. No
    // reference is taken here, so the node must outlive the use of this pointer.
    cb->scs = node != NULL && ztIsExactType(node, ztGetSCSClassType()) ? node : NULL;
    return cb;
}

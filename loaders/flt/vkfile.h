// The record of one OpenFlight file of a load (the main file and every
// file its external references load), the loader's converter modes, and
// the palette lookups every converter asks.
#ifndef ZTFLT_VKFILE_H
#define ZTFLT_VKFILE_H

#include <ztflt.h>

#include "stream/stream.h"

#include <stdint.h>
#include <sys/types.h>

class ztGroup;
class ztLightSource;

// Decodes colour index v of a palette record (its length bounds the read)
// into rgb; false when the index lies beyond the palette's entries.
typedef bool (*vkColorFunc)(const fltRecord &palette, uint32_t v, float *rgb);

#define VK_MAX_INSTANCES 2048
#define VK_FILE_NAME 200

// The path that marks a texture file searched for and not found.
extern const char VK_TEXTURE_NOTFOUND[];

// A texture palette entry's cached file path (a 256-byte buffer) and copy
// of its attribute block; either may be NULL.
#define VK_TEXTURE_PATH_BYTES 256
#define VK_TEXTURE_ATTR_BYTES 1592
struct vkTexCacheEntry {
    char *path;
    void *attr;
};

struct vkInstance {
    ztNode *node;
    int def;
};

// The file on disk that a name was found as: its device and inode. Not
// known for a name that was not found; such files are told apart by name.
struct VkFileId {
    bool known;
    dev_t dev;
    ino_t ino;
};

struct VkFile {
    VkFile *next;
    VkFile *parent;
    void *gcAttr;        // attribute set
    VkFile **overrides;  // override set
    uint8_t *image;
    uint8_t *cursor;
    uint8_t *end;
    long long size;
    ztGroup *node;
    double unitMult;
    int32_t header126;
    int32_t revision;
    char name[VK_FILE_NAME];
    int32_t projection;
    int32_t colorRevision;
    const uint8_t *colorTable;   // opcode-32 record, NULL when none
    const uint8_t *matTable;     // the 64 entries of an opcode-66 record
    fltKeyTable *soundTable;
    const uint8_t *vertexPalette;
    ztList *lightPalettes;  // opcode-102 records, in file order
    ztList *materials;      // opcode 113
    ztList *texMaps;        // opcode 112
    ztList *textures;       // opcode 64
    ztList *texCache;       // vkTexCacheEntry*, parallel to textures
    ztList *drapes;
    ztList *terrains;
    ztList *xrefReuses;
    ztList *instanceRefs;
    ztList *replications;
    vkColorFunc colorFunc;
    int lastInstanceDef;
    int instanceLevel;
    vkInstance instances[VK_MAX_INSTANCES];
    bool colorReported; // a colour index has been reported for this file
    char *folder;       // the folder the file was read from; NULL when unknown
    VkFileId id;        // the file on disk the records were read from
    bool endsOpen;      // its records end inside a push
};

// The file being loaded and the file whose records are being converted.
extern VkFile *RootVkFile;
extern VkFile *CurVkFile;

// A new record for `name` (at most 199 characters kept), zero-filled but
// for its attribute set (from converter mode 17), its empty override set
// and its lists, appended to the load's list; the first becomes
// RootVkFile. NULL when memory runs out.
VkFile *vkNewFile(const char *name, VkFile *parent);
// Remembers where the file was found: the folder of `path` as the file's
// own (the folder the files it names are looked for in last), and the file
// on disk, by which the load knows it however it is named.
void vkSetFoundPath(VkFile *file, const char *path);
// The file on disk at path; not known when it cannot be looked at.
VkFileId vkFileIdOf(const char *path);
// Whether the load's file is the one found as `id` for the name `name`:
// the same file on disk when both are known, else the same name.
bool vkIsFile(const VkFile *file, const VkFileId &id, const char *name);
// The canonical absolute path of the file found at `path` (every ".",
// ".." and link resolved, whatever the current folder) into out, which
// holds `size` bytes. A file that is a link to a name of another
// extension keeps its own name in its canonical folder, since readers go
// by extension. 0 when the file cannot be looked at or the path does not
// fit.
int vkCanonicalPath(const char *path, char *out, size_t size);
// Finds a file that `namer` names (an external reference, a texture or a
// sound of its palettes) with ztFindFile(name, found, mode); a relative
// name that the search path does not find is then looked for in the
// folder of namer. 1 with the path in found (ZT_FILEPATH_MAX + 2 bytes),
// else 0.
int vkFindNamedFile(const char *name, const VkFile *namer, char *found, int mode);
// Frees every record of the load, with the palette state each holds, and
// clears the colour cache; RootVkFile and CurVkFile become NULL. The file
// images belong to whoever read them.
void vkFreeFiles(void);

// Converter modes read by the loader's parts.
extern int doMonochrome;
extern int doOldStyleXRefs;
extern int doForceXRefFlags;
extern int UserDataSlot;
extern int PrivateUserDataSlot;

// ---- palettes (each lookup honours the file's override set) ----
// The file whose palette of kind k (VK_OVERRIDE_...) the file uses: its
// override file of that kind, else the file itself.
VkFile *vkPaletteFile(VkFile *file, int k);
int vkConvColorTable(const uint8_t *record);
void vkConvColor(float *out, int packed, uint32_t value, float alpha);
void packed2rgb(float *out, uint32_t v);
void packed2rgba(float *out, uint32_t v);
uint32_t rgb2packed(const float *rgb);
void vkRgb2MonoDestructive(float *rgb);
bool convColorFrom14_1(const fltRecord &palette, uint32_t v, float *rgb);
bool convColorFrom14_2(const fltRecord &palette, uint32_t v, float *rgb);
bool convColorFrom15_1(const fltRecord &palette, uint32_t v, float *rgb);
// Forgets the colour last decoded.
void vkClearColorCache(void);

int vkConvMatTable(const uint8_t *record, int monochrome);
void fltAddMaterial(ztList *list, uint8_t *record, int monochrome);
float *fltGetMaterial(VkFile *file, int index);

const char *fltGetTexRefFile(VkFile *file, int patternIndex);
void fltCacheTexEntry(VkFile *file, int patternIndex, const char *path, const void *attr);
vkTexCacheEntry *fltGetCacheTexEntry(VkFile *file, int patternIndex);
void fltFreeTextureCache(VkFile *file);
const uint8_t *fltFindTexMap(VkFile *file, int mappingIndex);
int GetTexRefIndex(VkFile *file, const uint8_t *record);
const uint8_t *FindTextureRef(VkFile *file, int patternIndex);
int FindTextureRefIndex(VkFile *file, int patternIndex);

// Reads the sound palette at the file's cursor (records up to `end`).
int vkConvSoundTable(VkFile *file);
const char *fltGetSoundFile(VkFile *file, int soundIndex);

const uint8_t *findLtSrcPal(VkFile *file, const uint8_t *lightRecord);
ztLightSource *vkMakeLSource(VkFile *file, const uint8_t *lightRecord);

// The record handed to the node-registration callback for an exported
// light source.
struct vkLightSrcCb {
    int32_t paletteIndex;
    int32_t global;
    ztNode *scs; // the node when it is exactly a ztSCS, else NULL
};
vkLightSrcCb *vkSetLIGHTSRCcb(const uint8_t *lightRecord, ztNode *node);

// ---- key tables ----
fltKeyTable *KeyTableInit(int maxEntries, int dataSize);
void *KeyTableAdd(fltKeyTable *table, uint32_t key, int32_t key2, const void *data, int length);
int KeyCompare(const fltKeyEntry *a, const fltKeyEntry *b);

// The first file, from `file` up its parents, whose attribute k is set.
VkFile *findOverrideFile(VkFile *file, int k);
// Fills an attribute set from the flags of an external-reference record
// (its bytes 204 to 211 as stored): attributes 1 and 2 are the first two
// bytes; 3 to 8 the flag bits of the word at 208, from its most
// significant bit (colour, material, texture, line style, sound, light
// source).
void vkGCAttrFromXRef(void *set, const uint8_t *flags8);
// With converter mode 18 set, a set whose attributes 3, 4 and 5 are all
// clear gets all three.
void vkForceXRefFlags(void *set);

#endif

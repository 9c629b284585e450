/* The OpenFlight loader (libztflt.so): converter modes, the palette
 * attribute and override sets of the files of a load, key tables, and the
 * small classes through which the loader attaches its own data to nodes
 * and states.
 *
 * The flat functions of the six loader classes forward to the object and
 * check nothing: a NULL object is the caller's fault.
 *
 * Compiles as C and as C++ (in C the classes are opaque structs). */
#ifndef ZTFLT_H
#define ZTFLT_H

#include <ztBase.h>
#include <ztList.h>
#include <ztMemory.h>
#include <ztNode.h>
#include <ztType.h>

#include <stdint.h>
#include <stdio.h>

/* Converter modes (ztdConverterMode_flt). */
#define ZTFLT_PRIVATE_USER_DATA_SLOT (-11)
#define ZTFLT_FLATTEN            1
#define ZTFLT_CLEAN              2
#define ZTFLT_COMBINE_LODS       3
#define ZTFLT_SEQUENCES          4
#define ZTFLT_LMC_AD             5
#define ZTFLT_MESHER             6
#define ZTFLT_COMPUTE_NORMALS    7
#define ZTFLT_MONOCHROME         8
#define ZTFLT_LAYER_MODE         9
#define ZTFLT_USE_LONG_IDS       10
#define ZTFLT_USE_UNITS          11
#define ZTFLT_AUTO_ORIENT        12
#define ZTFLT_GSTATE_TABLES      13
#define ZTFLT_USE_ATTRIBUTES     14
#define ZTFLT_LPSTATE_TEX        15
#define ZTFLT_INHERIT_GSTATE     16
#define ZTFLT_OLD_STYLE_XREFS    17
#define ZTFLT_FORCE_XREF_FLAGS   18
#define ZTFLT_TRANSPARENCY       19
#define ZTFLT_TEXTURE_MAP        20
#define ZTFLT_CAT_ALGORITHM      21
#define ZTFLT_CAT_SCALER         22
#define ZTFLT_SHARE_LPSTATE      23
#define ZTFLT_USE_ALIGN_ZOFFSET  24
#define ZTFLT_COLLAPSE_GEOM      25
#define ZTFLT_BEHAVIORS          26
#define ZTFLT_CENTER_CLIPTEX     27
#define ZTFLT_SORT_FEATURE       28
#define ZTFLT_USE_LPSTATE_ANIM   29
#define ZTFLT_USER_DATA_SLOT     30

/* Palette kinds of the attribute and override sets. */
#define VK_OVERRIDE_COLOR    3
#define VK_OVERRIDE_MATERIAL 4
#define VK_OVERRIDE_TEXTURE  5
#define VK_OVERRIDE_SOUND    7
#define VK_OVERRIDE_LTSRC    8

/* The key table's header and entry array together stay within this many
 * bytes: 28 + 12 x the maximum number of entries. */
#define FLT_KEYTABLE_MAX_BYTES 65535
#define FLT_KEYTABLE_HEADER_BYTES 28

#ifdef __cplusplus
class fltAdapters;
class fltFeature;
class fltLPointAnim;
class fltFilterDofHandle;
class fltFilterSwhHandle;
class fltKeyTableHandle;
class ztGeoSet;
#else
typedef struct fltAdapters fltAdapters;
typedef struct fltFeature fltFeature;
typedef struct fltLPointAnim fltLPointAnim;
typedef struct fltFilterDofHandle fltFilterDofHandle;
typedef struct fltFilterSwhHandle fltFilterSwhHandle;
typedef struct fltKeyTableHandle fltKeyTableHandle;
#ifndef ZT_GEOSET_TYPEDEF
#define ZT_GEOSET_TYPEDEF
typedef struct ztGeoSet ztGeoSet;
#endif
#endif

ZT_EXTERN_C_BEGIN

#ifndef FLT_VKFILE_TYPEDEF
#define FLT_VKFILE_TYPEDEF
typedef struct VkFile VkFile;
#endif
#ifndef FLT_FILTERDOF_TYPEDEF
#define FLT_FILTERDOF_TYPEDEF
typedef struct fltFilterDof fltFilterDof;
#endif
#ifndef FLT_FILTERSWH_TYPEDEF
#define FLT_FILTERSWH_TYPEDEF
typedef struct fltFilterSwh fltFilterSwh;
#endif
/* A record of the geometry conversion's adapters (opaque here). */
typedef struct vkAdapter vkAdapter;

/* One entry of a key table: two keys and the offset of its data. */
typedef struct fltKeyEntry {
    uint32_t key;
    int32_t key2;
    int32_t offset;
} fltKeyEntry;

typedef void (*fltKeyTableReleaseFuncType)(void *root);

#ifndef FLT_KEYTABLE_TYPEDEF
#define FLT_KEYTABLE_TYPEDEF
typedef struct fltKeyTable fltKeyTable;
#endif

/* A table of (key, key) pairs sorted for bisection, each pointing into a
 * packed data area. */
struct fltKeyTable {
    int32_t maxEntries;
    int32_t numEntries;
    int32_t dataUsed; /* bytes of the data area in use */
    int32_t dataSize; /* bytes of the data area */
    void *root;       /* the user's */
    fltKeyTableReleaseFuncType release;
    uint8_t *data;
    fltKeyEntry *entries;
};

/* ---- start-up, converter modes ---- */
extern ZTDLLEXPORT int ztdInitConverter_flt(void);
/* Frees the shared state palette the loader made for itself (databases
 * still loaded keep what they use; the next load makes a new one). */
extern ZTDLLEXPORT int ztdExitConverter_flt(void);
extern ZTDLLEXPORT void ztdConverterMode_flt(int mode, int value);
extern ZTDLLEXPORT int ztdGetConverterMode_flt(int mode);

/* ---- attribute sets: attributes 1 and 2 (signed bytes), 3 to 8 (flags:
 * the file supplies its own palette of that kind) ---- */
extern ZTDLLEXPORT void *vkNewGCAttr(int oldStyle);
extern ZTDLLEXPORT void vkFreeGCAttr(void *set);
extern ZTDLLEXPORT void vkCopyGCAttr(void *dst, const void *src);
extern ZTDLLEXPORT int vkGetGCAttrValue(const void *set, int k);
extern ZTDLLEXPORT void vkSetGCAttrValue(void *set, int k, int value);

/* ---- override sets: for kinds 1 to 8, the file whose palette applies ---- */
extern ZTDLLEXPORT VkFile **vkNewOverrideFiles(void);
extern ZTDLLEXPORT void vkFreeVkOverrideFiles(VkFile **set);
extern ZTDLLEXPORT VkFile *vkGetOverrideFile(VkFile *const *set, int k);
extern ZTDLLEXPORT void vkSetOverrideFile(VkFile **set, int k, VkFile *file);
extern ZTDLLEXPORT void vkFindOverrideFiles(VkFile *file);
extern ZTDLLEXPORT int vkEqualOverrideFiles(VkFile *const *a, VkFile *const *b);

/* ---- key tables ---- */
extern ZTDLLEXPORT fltKeyTable *fltKeyTableRead(const uint8_t *record, const uint8_t *end);
extern ZTDLLEXPORT void *fltKeyTableFind(const fltKeyTable *table, uint32_t key, int32_t key2);
extern ZTDLLEXPORT void fltKeyTableClose(fltKeyTable *table);
extern ZTDLLEXPORT void fltKeyTableRoot(fltKeyTable *table, void *root,
                                        fltKeyTableReleaseFuncType release);
extern ZTDLLEXPORT void *fltGetKeyTableRoot(const fltKeyTable *table);
extern ZTDLLEXPORT void *fltGetKeyTableData(const fltKeyTable *table);

/* ---- the loader's per-node classes ---- */
extern ZTDLLEXPORT fltAdapters *fltNewAdapters(vkAdapter *inherited);
extern ZTDLLEXPORT vkAdapter *fltGetAdaptInherited(const fltAdapters *a);
extern ZTDLLEXPORT ztList *fltGetAdaptVertices(const fltAdapters *a);
extern ZTDLLEXPORT int fltGetNum(const fltAdapters *a);
extern ZTDLLEXPORT fltFeature *fltNewFeature(int fid, int smc);
extern ZTDLLEXPORT void fltFtrFID(fltFeature *f, int fid);
extern ZTDLLEXPORT void fltFtrSMC(fltFeature *f, int smc);
extern ZTDLLEXPORT int fltGetFtrFID(const fltFeature *f);
extern ZTDLLEXPORT int fltGetFtrSMC(const fltFeature *f);
extern ZTDLLEXPORT fltLPointAnim *fltNewLPointAnim(int mode, float period, float timeOn,
                                                   float delay, const float *axis);
extern ZTDLLEXPORT int fltGetLPAnimMode(const fltLPointAnim *a);
extern ZTDLLEXPORT float fltGetLPAnimPeriod(const fltLPointAnim *a);
extern ZTDLLEXPORT float fltGetLPAnimTimeOn(const fltLPointAnim *a);
extern ZTDLLEXPORT float fltGetLPAnimDelay(const fltLPointAnim *a);
extern ZTDLLEXPORT void fltGetLPAnimAxis(const fltLPointAnim *a, float *out);
extern ZTDLLEXPORT fltFilterDofHandle *fltNewFilterDofHndl(fltFilterDof *filter);
extern ZTDLLEXPORT fltFilterDof *fltGetFDofHndlFilter(const fltFilterDofHandle *h);
extern ZTDLLEXPORT fltFilterSwhHandle *fltNewFilterSwhHndl(fltFilterSwh *filter);
extern ZTDLLEXPORT fltFilterSwh *fltGetFSwhHndlFilter(const fltFilterSwhHandle *h);
extern ZTDLLEXPORT fltKeyTableHandle *fltNewKeyTableHndl(fltKeyTable *table);
extern ZTDLLEXPORT fltKeyTable *fltGetKtHndlKeyTable(const fltKeyTableHandle *h);
extern ZTDLLEXPORT ztType *fltGetAdaptersClassType(void);
extern ZTDLLEXPORT ztType *fltGetFeatureClassType(void);
extern ZTDLLEXPORT ztType *fltGetLPAnimClassType(void);
extern ZTDLLEXPORT ztType *fltGetFilterDofHndlClassType(void);
extern ZTDLLEXPORT ztType *fltGetFilterSwhHndlClassType(void);
extern ZTDLLEXPORT ztType *fltGetKeyTableHndlClassType(void);

/* The loader objects kept in a node's private slot (converter mode -11):
 * add one; find the first of a type (NULL when none). */
extern ZTDLLEXPORT void fltNodeUserData(ztNode *node, void *object);
extern ZTDLLEXPORT void *fltGetNodeUserData(ztNode *node, ztType *type);

/* The filters' own deletion (the behaviours' code defines them). */
extern ZTDLLEXPORT void fltDelFilterDof(fltFilterDof *filter);
extern ZTDLLEXPORT void fltDelFilterSwh(fltFilterSwh *filter);

/* ---- the shared state palette ---- */

/* Kinds of shared-object keys; the value is the feature identifier (light-
 * point states), the palette index (textures, detail textures, texture
 * environments), the mapping index, the material index or the infrared
 * material code. */
#define FLT_KEY_LPSTATE    1
#define FLT_KEY_TEXTURE    16
#define FLT_KEY_DETAIL     32
#define FLT_KEY_TEXENV     64
#define FLT_KEY_TEXGEN     128
#define FLT_KEY_MATERIAL   256
#define FLT_KEY_IRMATERIAL 512

/* Attribute-mask bits of a render map: what its geostates are built from
 * and compared by. */
#define FLT_RMAP_LPSTATE    0x1
#define FLT_RMAP_TEXTURE    0x10
#define FLT_RMAP_DETAIL     0x20
#define FLT_RMAP_TEXENV     0x40
#define FLT_RMAP_TEXGEN     0x80
#define FLT_RMAP_MATERIAL   0x100
#define FLT_RMAP_IRMATERIAL 0x200
#define FLT_RMAP_FEATURE    0x1000

typedef struct fltSharedPalette fltSharedPalette;
typedef struct vkPolyState vkPolyState;

typedef struct fltSharedKey {
    int32_t kind;
    int32_t value;
} fltSharedKey;

/* A state object of the palette (referenced while it is held) and its key. */
typedef struct fltSharedObj {
    void *object;
    int32_t kind;
    int32_t value;
} fltSharedObj;

/* Called after every shared object is made, as (object, key, 0, NULL), and
 * after every geostate, as (geostate, NULL, attribute mask, NULL). */
typedef void (*fltSharedObjPostCtor)(void *object, fltSharedKey *key, unsigned int mask,
                                     void *data);

/* A palette of `maps` render maps (at least 1; map 0 masks 0x11F1, map 1
 * 0x12F1, further maps 0); objects go in `arena`. A palette holds its
 * objects while a load runs; when the load ends it lets go of map 0's
 * geostates and of its textures, each of which then stays (in its lists
 * too) while something else holds it, as the database that uses it does;
 * a row goes with its map 0 geostate. A palette a load indexes through
 * geostate tables (converter mode 13) holds everything while it lives. */
extern ZTDLLEXPORT fltSharedPalette *fltNewSharedPalette(int maps, fltSharedObjPostCtor postCtor,
                                                         void *arena);
extern ZTDLLEXPORT void fltFreeSharedPalette(fltSharedPalette *palette);
extern ZTDLLEXPORT void fltApplySharedPalette(fltSharedPalette *palette);
extern ZTDLLEXPORT fltSharedPalette *fltGetCurSharedPalette(void);
extern ZTDLLEXPORT int fltGetPaletteGStateIndex(fltSharedPalette *palette,
                                                const vkPolyState *polyState);
extern ZTDLLEXPORT void fltRenderMapAttr(fltSharedPalette *palette, int map, unsigned int mask);
extern ZTDLLEXPORT unsigned int fltGetRenderMapAttr(const fltSharedPalette *palette, int map);
/* The number of render maps, and map `map`'s geostate list (NULL outside). */
extern ZTDLLEXPORT int fltGetNumRenderMaps(const fltSharedPalette *palette);
extern ZTDLLEXPORT ztList *fltGetRenderMapGStates(const fltSharedPalette *palette, int map);
/* The palette's list of shared objects of a key kind (1, 16 or 32, 64,
 * 128, 256 or 512), or its feature list for kind 0. */
extern ZTDLLEXPORT ztList *fltGetSharedList(const fltSharedPalette *palette, int kind);
extern ZTDLLEXPORT fltSharedObj *fltNewSharedObj(void *object, const fltSharedKey *key,
                                                 void *arena);
extern ZTDLLEXPORT void fltFreeSharedObj(fltSharedObj *sharedObject);
extern ZTDLLEXPORT fltSharedObj *fltFindSharedMtl(ztList *list, const void *material);
extern ZTDLLEXPORT void vkDumpGState(const void *geostate);
extern ZTDLLEXPORT void vkDumpGeode(const void *geode);
extern ZTDLLEXPORT void vkDumpGStateList(const ztList *list);

/* ---- the geometry conversion ---- */
/* Per-load set-up (statistics zeroed, a shared palette made current when
 * none is) and tear-down (statistics printed, builders deleted). */
extern ZTDLLEXPORT void geomInit(void);
extern ZTDLLEXPORT void geomExit(void);
/* Everything collected since the last call as nodes: NULL, one geode or
 * billboard, or a group of them. */
extern ZTDLLEXPORT ztNode *fltMakeGeometry(VkFile *file);
/* Counts one geometry set in the statistics; answers its primitives. */
extern ZTDLLEXPORT int countGSet(ztGeoSet *gset);
/* Lets go of the draping data of the file's draped geodes. */
extern ZTDLLEXPORT void fltResolveAlignedGeodes(VkFile *file);

ZT_EXTERN_C_END

#ifdef __cplusplus

/* The vertices to drape of one geode, and the adapter record they
 * inherit. Owns its vertex list. */
class ZTDLLEXPORT fltAdapters : public ztMemory {
public:
    explicit fltAdapters(vkAdapter *inherited, void *arena);
    ~fltAdapters() override;
    static void init();
    static ztType *getClassType() { return classType; }
    using ztMemory::compare;
    using ztMemory::copy;
    using ztMemory::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    vkAdapter *GetInherited() const { return inherited; }
    ztList *GetVertices() const { return vertices; }

private:
    static ztType *classType;
    vkAdapter *inherited;
    ztList *vertices;
};

/* A feature identifier and surface material code. */
class ZTDLLEXPORT fltFeature : public ztMemory {
public:
    fltFeature(int fid, int smc);
    ~fltFeature() override;
    static void init();
    static ztType *getClassType() { return classType; }
    using ztMemory::print;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int GetFID() const { return FID; }
    int GetSMC() const { return SMC; }
    void SetFID(int fid) { FID = fid; }
    void SetSMC(int smc) { SMC = smc; }

private:
    static ztType *classType;
    int32_t FID;
    int32_t SMC;
};

/* A light-point animation. */
class ZTDLLEXPORT fltLPointAnim : public fltFeature {
public:
    fltLPointAnim(int mode, float period, float timeOn, float delay, const float *axis);
    ~fltLPointAnim() override;
    static void init();
    static ztType *getClassType() { return classType; }
    using ztMemory::print;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int GetMode() const { return mode; }
    float GetPeriod() const { return period; }
    float GetTimeOn() const { return timeOn; }
    float GetDelay() const { return delay; }
    void GetAxis(float *out) const;
    void GetAxis(float &x, float &y, float &z) const;
    void SetAxis(const float *in);

private:
    static ztType *classType;
    float axis[3];
    float delay;
    int32_t mode;
    float period;
    float timeOn;
};

/* A degree-of-freedom filter, owned. */
class ZTDLLEXPORT fltFilterDofHandle : public ztMemory {
public:
    explicit fltFilterDofHandle(fltFilterDof *filter);
    ~fltFilterDofHandle() override;
    static void init();
    static ztType *getClassType() { return classType; }
    using ztMemory::copy;
    using ztMemory::print;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    fltFilterDof *GetFilter() const { return filter; }

private:
    static ztType *classType;
    fltFilterDof *filter;
};

/* A switch filter, owned. */
class ZTDLLEXPORT fltFilterSwhHandle : public ztMemory {
public:
    explicit fltFilterSwhHandle(fltFilterSwh *filter);
    ~fltFilterSwhHandle() override;
    static void init();
    static ztType *getClassType() { return classType; }
    using ztMemory::copy;
    using ztMemory::print;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    fltFilterSwh *GetFilter() const { return filter; }

private:
    static ztType *classType;
    fltFilterSwh *filter;
};

/* A key table, not owned: deleting the handle leaves the table. */
class ZTDLLEXPORT fltKeyTableHandle : public ztMemory {
public:
    explicit fltKeyTableHandle(fltKeyTable *table);
    ~fltKeyTableHandle() override;
    static void init();
    static ztType *getClassType() { return classType; }
    using ztMemory::copy;
    using ztMemory::print;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    fltKeyTable *GetKeyTable() const { return table; }

private:
    static ztType *classType;
    fltKeyTable *table;
};

#endif /* __cplusplus */

#include <ztfltload.h>
#include <ztfltterrain.h>
#include <ztfltbehave.h>

#endif /* ZTFLT_H */

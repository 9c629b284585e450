// The shared state palette: the geometry states, materials, texture
// environments, textures, texture generations, light-point states and
// features the loader makes once and reuses across faces, files and
// loads; and the state a face asks for.
#ifndef ZTFLT_SHAREDSTATE_H
#define ZTFLT_SHAREDSTATE_H

#include "vkfile.h"

#include <ztflt.h>

#include <stddef.h>
#include <stdint.h>

class ztGeoState;
class ztTexture;
class ztMaterial;
class ztTexEnv;
class ztTexGen;
class ztLPointState;

// Flag bits of a face's state.
#define VK_PS_TEX_ALPHA   0x0001
#define VK_PS_COLOR1      0x0002
#define VK_PS_COLOR2      0x0004
#define VK_PS_DETAIL      0x0008
#define VK_PS_LIT         0x0010
#define VK_PS_PACKED      0x0020
#define VK_PS_SHADED      0x0040
#define VK_PS_TEXMAP      0x0080
#define VK_PS_DRAPED      0x0100
#define VK_PS_HIDDEN      0x0200
#define VK_PS_LPOINT      0x0400
#define VK_PS_LP_SIZEMODE 0x0800
#define VK_PS_CALLIG      0x1000
#define VK_PS_LP_ANIM     0x2000

// The state of the face being converted: the shared indices it is bound
// to (-1 until bound), what its record says, and its light-point
// parameters.
struct vkPolyState {
    int feature, irMaterial, lpState, material, texGen, texEnv, texture, detail;
    int numColors, numNormals, numTexCoords;
    char name[9];
    int irMaterialCode;
    float alpha;
    int templateType;
    uint32_t color1, color2;
    int detailIndex;
    int drawType;
    int fid;
    int materialIndex;
    int smc;
    int textureIndex;
    int texMapIndex;
    unsigned int flags;
    int fadingMode, fogPunchMode, rangeMode;
    float actualSize, maxPixelSize, minPixelSize, falloffPixelSize, falloffExponent,
        falloffScalar, falloffClamp, hLobe, vLobe, lobeRoll, dirFalloffExponent, dirAmbient,
        fogScalar, backIntensity, sizeDiffThreshold, maxDefocus, minDefocus;
    int calligQuality;
    float significance;
    int animType;
    float animDelay, animPeriod, animOnPeriod;
    float axis[3];
};

// A face's state with every shared index -1, nothing from a record, white
// opaque, draw type 0, and the light-point defaults a face record gets.
void vkInitPolyState(vkPolyState *ps, double unitMult);

// The per-vertex colours of the face being converted (RGBA), which the
// material binding scales; NULL with numColors 0 when there are none.
extern float (*vkPolyColors)[4];

// The lists of the current palette (NULL when none is current).
extern fltSharedPalette *SharedStatePalette;
extern ztList *GeoStateList;
extern ztList *FeatureList;
extern ztList *SharedLptList;
extern ztList *SharedMtlList;
extern ztList *SharedTevList;
extern ztList *SharedTexList;
extern ztList *SharedTgnList;
extern fltSharedObjPostCtor SharedObjPostCtor;

// Converter modes the shared state reads.
extern int doLMC_AD;
extern int doGStateTables;
extern int doInheritGState;
extern int doTransparency;
extern int doTextureMap;
extern int doShareLPState;
extern int doSortFeature;
extern int doUseLPStateAnim;

// Binds the shared state of a face: textures, texture generation,
// material and infrared material for faces, the light-point state for
// light points, and the feature for both.
void fltBasicPolyState(vkPolyState *ps);
void BindPolyMaterial(vkPolyState *ps);
void BindPolyIRMaterial(vkPolyState *ps);
void BindPolyLPState(vkPolyState *ps);
void BindPolyFeature(vkPolyState *ps);
int GetRenderMapIndex(fltSharedPalette *palette, const vkPolyState *ps);

// A load's hold on the current palette (made, with `tables` render maps,
// when none is current): the palette holds all it has and makes until the
// load ends, and for its life once a load indexes it through geostate
// tables. At the end the palette lets go of its geostates and textures:
// each then stays while a loaded database (or anything else) holds it.
void vkBeginSharedState(int tables);
void vkEndSharedState(void);
// Frees the palette the loader made for itself, if any (not during a
// load): a later load makes a new one.
void vkFreeOwnSharedState(void);

// The arena of the current palette's objects (the shared arena without one).
void *vkSharedArena(void);

// A new shared object appended to `list`, its post-constructor run.
fltSharedObj *vkAddSharedObj(ztList *list, void *object, int kind, int value);
// The same for a new, unreferenced object: its index in the list, or -1
// (the object deleted) when it cannot be added.
int vkAddShared(ztList *list, void *object, int kind, int value);

// The index in `list` of the first shared object of `kind` that `match`
// accepts, or -1.
template <class F> int vkFindShared(ztList *list, int kind, F match)
{
    for (int i = 0; list != NULL && i < list->getNum(); i++) {
        const fltSharedObj *s = static_cast<const fltSharedObj *>((*list)[i]);
        if (s != NULL && s->kind == kind && match(s))
            return i;
    }
    return -1;
}

// ---- textures (the file is CurVkFile) ----
int GetTextures(vkPolyState *ps);
int GetTexMap(vkPolyState *ps);
int GetTexture(ztTexture *detail, int kind, int index);
int GetTextureFromDisk(ztTexture *detail, int kind, int index);
// The attribute block of "<path>.attr" (at most its first 1,592 bytes, the
// rest zero), converted to host order: one block reused by every call;
// NULL when the file cannot be opened or is not a regular file.
const uint8_t *GetTextureAttr(const char *path);
// The same block from n bytes of a file's contents.
const uint8_t *vkConvertTextureAttr(const uint8_t *bytes, size_t n);
ztTexture *NewTexture(const char *path, const uint8_t *attr, ztTexture *detail, void *arena);
void vkTexFilter(ztTexture *tex, int selector, int value);
void vkTexFormat(ztTexture *tex, const uint8_t *attr);
void vkTexRepeat(ztTexture *tex, const uint8_t *attr);
void vkTexSpline(ztTexture *tex, int selector, const uint8_t *attr);
int GetTexEnv(vkPolyState *ps, int index);
int GetTexEnvMode(const uint8_t *attr);
int GetTexGen(vkPolyState *ps, int index);
void ValidateTexDetail(vkPolyState *ps);
int HasDetailMagFilter(const ztTexture *tex);
// Collapses every "//" of path to "/", in place.
void fltCleanPathname(char *path);
// The detail level of an attribute block's parameter m.
int vkDetailLevel(int32_t m);

// A 32-bit field of a converted attribute block.
int32_t vkAttrInt(const uint8_t *attr, int offset);
float vkAttrFloat(const uint8_t *attr, int offset);

#endif

// The converter modes: process-wide settings an application makes before
// a load; they keep their values from one load to the next.
#include "vkfile.h"

#include <ztNotify.h>
#include <ztdu.h>

// Holds the converter's settings as plain global integers and gives applications one numbered way
// to write and read them. modeVariable() turns a mode number into the address of its variable, and
// both the setter and the getter go through it, so they can't disagree on where a mode lives. The
// setter checks some modes before storing, while the mesher mode is passed on to the mesher and
// has no variable here. The two slot variables start at -1, meaning not set, which
// fltNodeUserData() relies on to decide whether to run start-up.
int PrivateUserDataSlot = -1;
int doFlatten = 1;
int doClean = 1;
int doCombineLODs = 1;
int doSequences = 1;
int doLMC_AD = 1;
int doComputeNormals = 1;
int doMonochrome = 0;
int doLayerMode = 4;
int doUseLongIDs = 1;
int doUseUnits = 0;
int doAutoOrient = 0;
int doGStateTables = 0;
int doUseAttributes = 4593;
int doLPStateTex = 0;
int doInheritGState = 0;
int doOldStyleXRefs = 1;
int doForceXRefFlags = 1;
int doTransparency = 2;
int doTextureMap = 0;
int doCATAlgorithm = 2;
int doCATScaler = 1;
int doShareLPState = 1;
int doUseAlignZoffset = 1;
int doCollapseGeom = 1;
int doBehaviors = 0;
int doCenterClipTex = 1;
int doSortFeature = 0;
int doUseLPStateAnim = 0;
int UserDataSlot = -1;

namespace {

// The variable of a mode that holds its value; NULL for the mesher's
// (forwarded) and for numbers outside the table.
int *modeVariable(int mode)
{
    // A new mode needs a case here before it can be set or read.
    switch (mode) {
    case ZTFLT_PRIVATE_USER_DATA_SLOT: return &PrivateUserDataSlot;
    case ZTFLT_FLATTEN: return &doFlatten;
    case ZTFLT_CLEAN: return &doClean;
    case ZTFLT_COMBINE_LODS: return &doCombineLODs;
    case ZTFLT_SEQUENCES: return &doSequences;
    case ZTFLT_LMC_AD: return &doLMC_AD;
    case ZTFLT_COMPUTE_NORMALS: return &doComputeNormals;
    case ZTFLT_MONOCHROME: return &doMonochrome;
    case ZTFLT_LAYER_MODE: return &doLayerMode;
    case ZTFLT_USE_LONG_IDS: return &doUseLongIDs;
    case ZTFLT_USE_UNITS: return &doUseUnits;
    case ZTFLT_AUTO_ORIENT: return &doAutoOrient;
    case ZTFLT_GSTATE_TABLES: return &doGStateTables;
    case ZTFLT_USE_ATTRIBUTES: return &doUseAttributes;
    case ZTFLT_LPSTATE_TEX: return &doLPStateTex;
    case ZTFLT_INHERIT_GSTATE: return &doInheritGState;
    case ZTFLT_OLD_STYLE_XREFS: return &doOldStyleXRefs;
    case ZTFLT_FORCE_XREF_FLAGS: return &doForceXRefFlags;
    case ZTFLT_TRANSPARENCY: return &doTransparency;
    case ZTFLT_TEXTURE_MAP: return &doTextureMap;
    case ZTFLT_CAT_ALGORITHM: return &doCATAlgorithm;
    case ZTFLT_CAT_SCALER: return &doCATScaler;
    case ZTFLT_SHARE_LPSTATE: return &doShareLPState;
    case ZTFLT_USE_ALIGN_ZOFFSET: return &doUseAlignZoffset;
    case ZTFLT_COLLAPSE_GEOM: return &doCollapseGeom;
    case ZTFLT_BEHAVIORS: return &doBehaviors;
    case ZTFLT_CENTER_CLIPTEX: return &doCenterClipTex;
    case ZTFLT_SORT_FEATURE: return &doSortFeature;
    case ZTFLT_USE_LPSTATE_ANIM: return &doUseLPStateAnim;
    case ZTFLT_USER_DATA_SLOT: return &UserDataSlot;
    default: return NULL;
    }
}

} // namespace

extern "C" void ztdConverterMode_flt(int mode, int value)
{
    int *var = modeVariable(mode);
    // The mesher has to be handled before the NULL test below, which would otherwise report it as
    // unknown.
    if (mode == ZTFLT_MESHER) {
        ztdMesherMode(0, value);
        return;
    }
    // Read only: the texture-mapping and CAT modes.
    if (var == NULL || (mode >= ZTFLT_TEXTURE_MAP && mode <= ZTFLT_CAT_SCALER)) {
        // A refused mode keeps its value and can still be read if it has a variable:
        // doCATAlgorithm, for one, starts at 2 and can't be changed from here.
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdConverterMode_flt: unknown mode %d", mode);
        return;
    }
    switch (mode) {
    case ZTFLT_USE_UNITS:
        // Units run from 0 to 4. A value of 5 is dropped without a notice and the earlier setting
        // stays.
        if (value < 0 || value > 4)
            return;
        break;
    case ZTFLT_GSTATE_TABLES:
        // Zero and above are accepted; a negative value is ignored silently.
        if (value < 0)
            return;
        break;
    case ZTFLT_USER_DATA_SLOT:
    case ZTFLT_PRIVATE_USER_DATA_SLOT:
        // A slot can be set once, and only to 1 or more. If 3 is stored first, a later 5 is
        // refused and 3 stays; changing it would cut off the lists already kept under the old
        // slot.
        if (*var != -1 || value < 1) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                     mode == ZTFLT_USER_DATA_SLOT
                         ? "ztdConverterMode_flt: user data slot cannot be set to %d"
                         : "ztdConverterMode_flt: private user data slot cannot be set to %d",
                     value);
            return;
        }
        break;
    case ZTFLT_USE_ATTRIBUTES:
        // The notice doesn't stop the store: the value is still kept and the getter returns it.
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE,
                 "ztdConverterMode_flt: ZTFLT_USE_ATTRIBUTES is not implemented");
        break;
    case ZTFLT_LPSTATE_TEX:
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdConverterMode_flt: ZTFLT_LPSTATE_TEX is obsolete");
        break;
    default:
        // The remaining modes take any integer unchecked.
        break;
    }
    *var = value;
}

extern "C" int ztdGetConverterMode_flt(int mode)
{
    if (mode == ZTFLT_MESHER)
        return ztdGetMesherMode(0);
    const int *var = modeVariable(mode);
    if (var == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_USAGE, "ztdGetConverterMode_flt: unknown mode %d", mode);
        // For a slot mode -1 can also be the stored value, meaning not set yet; only the notice
        // tells the two cases apart.
        return -1;
    }
    return *var;
}

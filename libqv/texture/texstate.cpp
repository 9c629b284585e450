// The texture attributes in the graphics state: their entries in the
// state code's attribute table and hooks, and the LOD sends.
#include <ztGfxType.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexLOD.h>
#include <ztTexMat.h>
#include <ztTexture.h>

#include "texture/texfeatures.h"
#include "texture/texstate.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <string.h>

unsigned int qvTexFeatures() { return (unsigned int)_ztGetTexType(); }

bool qvTexLODRangeUsable() { return (qvTexFeatures() & QV_TEXF_LOD_RANGE) != 0; }

namespace {

// Whether the extension list of the current context names a texture LOD
// bias extension with three per-axis parameters: one whose name ends in
// "_texture_lod_bias" other than the single-value forms, whose bias is a
// texture-environment value.
bool contextHasAxisBias()
{
    const char *all = (const char *)glGetString(GL_EXTENSIONS);
    if (all == NULL)
        return false;
    static const char tail[] = "_texture_lod_bias";
    const size_t tailLen = sizeof tail - 1;
    for (const char *p = all; *p;) {
        const char *end = strchr(p, ' ');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len > tailLen && strncmp(p + len - tailLen, tail, tailLen) == 0 &&
            strncmp(p, "GL_EXT_", 7) != 0 && strncmp(p, "GL_ARB_", 7) != 0)
            return true;
        p += len;
        while (*p == ' ')
            p++;
    }
    return false;
}

} // namespace

bool qvTexLODBiasUsable()
{
    if (!(qvTexFeatures() & QV_TEXF_LOD_BIAS))
        return false;
    // Asked once per context.
    static GLXContext asked = NULL;
    static bool answer = false;
    GLXContext ctx = glXGetCurrentContext();
    if (ctx == NULL)
        return false;
    if (ctx != asked) {
        asked = ctx;
        answer = contextHasAxisBias();
    }
    return answer;
}

void qvSendTexLODRange(const float range[2])
{
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, range[0]);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, range[1]);
}

void qvSendTexLODBias(const float bias[3])
{
    static const GLenum params[3] = {0x818E, 0x818F, 0x8190}; // s, t, r
    for (int i = 0; i < 3; i++)
        glTexParameterf(GL_TEXTURE_2D, params[i], bias[i]);
}

// ---- the state code's entries ----

namespace {

void texEnvApplyNow(void *attr, int) { ((ztTexEnv *)attr)->qv_apply(); }
void texEnvApply(void *attr, int) { ((ztTexEnv *)attr)->apply(); }
void texGenApplyNow(void *attr, int) { ((ztTexGen *)attr)->qv_apply(); }
void texGenApply(void *attr, int) { ((ztTexGen *)attr)->apply(); }
void texLODApplyNow(void *attr, int) { ((ztTexLOD *)attr)->qv_apply(); }
void texLODApply(void *attr, int) { ((ztTexLOD *)attr)->apply(); }
void texMatApplyNow(void *attr, int) { _ztApplyTMat((ztMatrix *)attr); }
void texMatApply(void *attr, int) { ztApplyTMat((ztMatrix *)attr); }
unsigned int texGenCoords(void *attr) { return ((ztTexGen *)attr)->getEnabledCoords(); }
unsigned int textureTarget(void *attr) { return (unsigned int)((ztTexture *)attr)->enableTarget; }
const char *textureName(void *attr) { return ((ztTexture *)attr)->getName(); }

// Installed when the library is loaded, before any state is applied.
struct Install {
    Install()
    {
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXENV)] = {texEnvApplyNow, texEnvApply};
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXGEN)] = {texGenApplyNow, texGenApply};
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXLOD)] = {texLODApplyNow, texLODApply};
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXMAT)] = {texMatApplyNow, texMatApply};
        _qvStateHooks.texGenCoords = texGenCoords;
        _qvStateHooks.textureTarget = textureTarget;
        _qvStateHooks.textureName = textureName;
        _qvStateHooks.applyDftTLODSettings = _ztApplyDftTLODSettings;
        _qvStateHooks.applyIdentTMat = _ztApplyIdentTMat;
    }
} install;

} // namespace

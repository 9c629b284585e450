// The texture attributes in the graphics state: their entries in the
// state code's attribute table and hooks, and the LOD sends.
#include <ztGfxType.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexLOD.h>
#include <ztTexMat.h>
#include <ztTexture.h>
#include <ztDispList.h>

#include "texture/texfeatures.h"
#include "texture/texstate.h"
#include "runtime/glext.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glext.h>
#include <math.h>

#include <algorithm>
#include <cmath>
#include <stdio.h>
#include <string.h>
#include <ztNotify.h>

unsigned int qvTexFeatures() { return (unsigned int)_ztGetTexType(); }

bool qvTexLODRangeUsable() { return (qvTexFeatures() & QV_TEXF_LOD_RANGE) != 0; }

namespace {

// How the current context takes a texture LOD bias.
enum BiasForm {
    BIAS_NONE,
    BIAS_AXES,    // three per-axis texture parameters
    BIAS_TEXTURE, // one texture parameter, GL_TEXTURE_LOD_BIAS (OpenGL 1.4)
    BIAS_ENV      // one texture-environment value of the filter control
};

// A LOD bias extension with three per-axis parameters: one whose name
// ends in "_texture_lod_bias" other than the single-value forms.
bool hasAxisBias(const char *all)
{
    static const char tail[] = "_texture_lod_bias";
    const size_t tailLen = sizeof tail - 1;
    for (const char *p = all; p && *p;) {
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

BiasForm contextBiasForm()
{
    const char *all = (const char *)glGetString(GL_EXTENSIONS);
    if (all && hasAxisBias(all))
        return BIAS_AXES;
    float version = 0.0f;
    _ztParseGLVersion((const char *)glGetString(GL_VERSION), &version, NULL);
    if (version >= 1.4f)
        return BIAS_TEXTURE;
    if (qvHasExtension(all, "GL_EXT_texture_lod_bias"))
        return BIAS_ENV;
    return BIAS_NONE;
}

// The bias form of the current context and, for the single-value forms,
// the largest bias it applies (GL_MAX_TEXTURE_LOD_BIAS), asked once per
// context.
BiasForm biasForm(float *maxBias = NULL)
{
    static GLXContext asked = NULL;
    static BiasForm answer = BIAS_NONE;
    static float largest = 0.0f;
    GLXContext ctx = glXGetCurrentContext();
    if (ctx == NULL)
        return BIAS_NONE;
    if (ctx != asked) {
        asked = ctx;
        answer = contextBiasForm();
        largest = 0.0f;
        if (answer == BIAS_TEXTURE || answer == BIAS_ENV) {
            GLfloat m = 0.0f;
            glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &m);
            largest = m > 0.0f && std::isfinite(m) ? m : 0.0f;
        }
    }
    if (maxBias)
        *maxBias = largest;
    return answer;
}

// The bias OpenGL applies: within the context's largest, which is what
// OpenGL makes of a larger one anyway; a value that is no number (written
// past the setters) is none.
float usableBias(float v, float largest)
{
    if (v != v)
        return 0.0f;
    return largest > 0.0f ? std::min(std::max(v, -largest), largest) : v;
}

} // namespace

bool qvTexLODBiasUsable()
{
    if (!(qvTexFeatures() & QV_TEXF_LOD_BIAS))
        return false;
    return biasForm() != BIAS_NONE;
}

void qvSendTexLODRange(const float range[2], unsigned int target)
{
    glTexParameterf(target, GL_TEXTURE_MIN_LOD, range[0]);
    glTexParameterf(target, GL_TEXTURE_MAX_LOD, range[1]);
}

bool qvFiniteBias(const char *who, float s, float t, float r)
{
    if (std::isfinite(s) && std::isfinite(t) && std::isfinite(r))
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s - bias s=%g t=%g r=%g is not finite: ignored.", who,
             (double)s, (double)t, (double)r);
    return false;
}

bool qvFiniteRange(const char *who, float min, float max)
{
    if (std::isfinite(min) && std::isfinite(max))
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s - range min=%g max=%g is not finite: ignored.", who,
             (double)min, (double)max);
    return false;
}

void qvSendTexLODBias(const float bias[3], unsigned int target, unsigned int *noted,
                      unsigned int noteBit)
{
    float largest = 0.0f;
    const BiasForm form = biasForm(&largest);
    if (form == BIAS_AXES) {
        static const GLenum params[3] = {0x818E, 0x818F, 0x8190}; // s, t, r
        for (int i = 0; i < 3; i++)
            if (std::isfinite(bias[i]))
                glTexParameterf(target, params[i], bias[i]);
        return;
    }
    if (form == BIAS_NONE)
        return;
    // One bias for every axis: the axes' own when they agree, else the
    // largest of them, which blurs rather than aliases.
    float v = bias[0];
    if (bias[1] != v || bias[2] != v) {
        v = fmaxf(fmaxf(bias[0], bias[1]), bias[2]);
        if (noted == NULL || !(*noted & noteBit)) {
            if (noted)
                *noted |= noteBit;
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                     "Linux: texture LOD bias s=%g t=%g r=%g differs by axis; OpenGL takes "
                     "one bias here - using %g.",
                     (double)bias[0], (double)bias[1], (double)bias[2], (double)v);
        }
    }
    v = usableBias(v, largest);
    if (form == BIAS_TEXTURE)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, v);
    else
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, v);
}

// ---- the state code's entries ----

namespace {

// Whether attr is an object of class T (anything else, NULL included,
// is kept as the state code keeps attributes of classes without an apply).
template <typename T>
bool isA(const void *attr)
{
    return attr != NULL && T::getClassType() != NULL &&
           ztMemory::isOfType(attr, T::getClassType());
}

// The protocol and the global pointer alone.
void keepPointer(unsigned long long token, void *attr)
{
    if (ztCurGState != NULL && qvBegin(token))
        qvSetAttrField(ztCurGState, qvTokenBit(token), attr);
}

template <typename T, unsigned long long Token>
void applyNow(void *attr, int)
{
    if (isA<T>(attr))
        ((T *)attr)->qv_apply();
    else
        keepPointer(Token, attr);
}

// The public apply of a LOD object records its token without the shadow.
void texLODApplyPublic(void *attr, int side)
{
    if (qvListOpen())
        qvRecordPtr(DL_APPLY_TEXLOD, attr);
    else
        qvApplyAttr(qvTokenBit(ZTSTATE_TEXLOD), attr, side);
}

// The texture matrix is a plain ztMatrix: NULL stands for the identity.
void texMatApplyNow(void *attr, int) { _ztApplyTMat((ztMatrix *)attr); }

unsigned int texGenCoords(void *attr)
{
    return isA<ztTexGen>(attr) ? ((ztTexGen *)attr)->getEnabledCoords() : 0u;
}

unsigned int textureTarget(void *attr)
{
    return isA<ztTexture>(attr) ? (unsigned int)((ztTexture *)attr)->enableTarget : 0u;
}

const char *textureName(void *attr)
{
    return isA<ztTexture>(attr) ? ((ztTexture *)attr)->getName() : NULL;
}

// Installed when the library is loaded, before any state is applied.
struct Install {
    Install()
    {
        // The public applies of environments, generators and texture
        // matrices are the state code's own: recorded through the shadow
        // while a display list is open, else the internal apply.
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXENV)].qvApply = applyNow<ztTexEnv, ZTSTATE_TEXENV>;
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXGEN)].qvApply = applyNow<ztTexGen, ZTSTATE_TEXGEN>;
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXMAT)].qvApply = texMatApplyNow;
        // Textures record through the shadow too (ztTexture::apply).
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXTURE)].qvApply = applyNow<ztTexture, ZTSTATE_TEXTURE>;
        _qvAttrOps[qvTokenBit(ZTSTATE_TEXLOD)] = {applyNow<ztTexLOD, ZTSTATE_TEXLOD>,
                                                  texLODApplyPublic};
        _qvStateHooks.texGenCoords = texGenCoords;
        _qvStateHooks.textureTarget = textureTarget;
        _qvStateHooks.textureName = textureName;
        _qvStateHooks.applyDftTLODSettings = _ztApplyDftTLODSettings;
        _qvStateHooks.applyIdentTMat = _ztApplyIdentTMat;
    }
} install;

} // namespace

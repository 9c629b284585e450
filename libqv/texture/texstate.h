// What the texture attributes use of the graphics state: the setter
// protocol and the hooks of the state code, the statistics words of the
// texture attributes, and the feature tests of the LOD sends.
#ifndef QV_TEXTURE_TEXSTATE_H
#define QV_TEXTURE_TEXSTATE_H

#include "state/hooks.h"

#include <ztMemory.h>

// Mode-block words (call and change blocks) of the texture attributes.
enum qvTexStatWord {
    QV_STAT_TEXENVS = 21,
    QV_STAT_TEXENVS_BLEND = 22,
    QV_STAT_TEXGENS = 39,
    QV_STAT_TEXLODS = 41,
    QV_STAT_TEXMATS = 43,
};

// The attribute in force when it still says what OpenGL holds: an object
// of class T that has not changed since this context sent it. NULL for
// none, for an object of another class, or for one changed since.
template <typename T>
const T *qvSentAttr(const void *cur)
{
    const T *a = (const T *)cur;
    if (a == NULL || T::getClassType() == NULL || !ztMemory::isOfType(a, T::getClassType()) ||
        _ztIsDirty(a->glId, a->changeCount))
        return NULL;
    return a;
}

// The texture feature word of the current graphics type.
unsigned int qvTexFeatures();
// The LOD range (GL_TEXTURE_MIN_LOD, GL_TEXTURE_MAX_LOD) may be sent.
bool qvTexLODRangeUsable();
// The LOD bias may be sent: the feature word claims it and the current
// context takes a bias, per axis or as one value.
bool qvTexLODBiasUsable();
// Send the range or the bias of a LOD object to the texture bound to
// `target` (GL_TEXTURE_2D unless given). Where OpenGL takes one bias for
// all three axes, axes that differ send the largest, with one notice per
// owner: `noted` holds the owner's flags, `noteBit` the flag that says the
// notice was given. Where OpenGL takes one bias, it applies it within
// the context's GL_MAX_TEXTURE_LOD_BIAS: a larger one is sent as that
// largest, the bias OpenGL would apply anyway.
void qvSendTexLODRange(const float range[2], unsigned int target = 0x0DE1);
void qvSendTexLODBias(const float bias[3], unsigned int target = 0x0DE1,
                      unsigned int *noted = nullptr, unsigned int noteBit = 0);
// Whether a bias may be taken: a value that is infinite or not a number
// is refused with a warning naming `who`.
bool qvFiniteBias(const char *who, float s, float t, float r);
// Likewise for a LOD range.
bool qvFiniteRange(const char *who, float min, float max);

#endif

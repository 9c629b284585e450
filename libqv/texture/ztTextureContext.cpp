// TEMPORARY bodies: what a texture keeps in the current context state
// (GL names, load values, the LOD in force), written against the context
// state when it is merged.
#include <ztTexture.h>
#include <ztTexLOD.h>

#include "texture/pending.h"

void ztTexture::qv_forgetInContext() { _ztStateForgetAttr(this); }
int ztTexture::getGLHandle() const { return -1; }
void ztTexture::deleteGLHandle() {}
void **ztTexture::qv_getStateTexData(int) const { return NULL; }
void ztTexture::getCurLODRange(float *min, float *max) const { getLODRange(min, max); }
void ztTexture::getCurLODBias(float *s, float *t, float *r) const { getLODBias(s, t, r); }
extern "C" ztTexture *ztGetCurTex(void) { return NULL; }

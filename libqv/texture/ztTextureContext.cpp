// What a texture keeps in the current context state: its GL texture name
// (or display list), its bound-texture entry and its load values, and the
// LOD range and bias in force.
#include <ztTexture.h>
#include <ztTexLOD.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>

#include "texture/texfeatures.h"
#include "texture/texstate.h"

#include <GL/gl.h>
#include <stdint.h>

namespace {

// Entry i of a context list (the list may be shorter), and clearing it.
void *entry(const ztList *list, int i) { return list ? list->get(i) : NULL; }

void clearEntry(ztList *list, int i)
{
    if (list && i >= 0 && i < list->getNum())
        list->set(i, NULL);
}

// The table of the current context that holds this texture's GL name.
ztList *nameTable()
{
    if (ztCurGLNames == NULL)
        return NULL;
    return (qvTexFeatures() & QV_TEXF_OBJECTS) ? ztCurGLNames->texNames : ztCurGLNames->dlNames;
}

} // namespace

void ztTexture::qv_forgetInContext()
{
    _ztStateForgetAttr(this);
    ztState *st = ztCurState;
    if (st == NULL)
        return;
    int i = glId - ZT_FIRST_GL_ID;
    // The bound-texture table: this texture's own entry, and any other
    // texture's entry naming this one as the image its GL object holds.
    if (ztList *bound = st->texIdLists[0]) {
        clearEntry(bound, i);
        for (int k = 0; k < bound->getNum(); k++)
            if (bound->get(k) == this)
                bound->set(k, NULL);
    }
    if (st->glNames)
        clearEntry(st->glNames->dlNames, i);
    if (ztList *values = st->texIdLists[1]) {
        void *record = entry(values, i);
        clearEntry(values, i);
        ztMemory::free(record);
    }
}

int ztTexture::getGLHandle() const
{
    uintptr_t name = (uintptr_t)entry(nameTable(), glId - ZT_FIRST_GL_ID);
    return name == 0 ? -1 : (int)name;
}

void ztTexture::deleteGLHandle()
{
    ztList *names = ztCurGLNames ? ztCurGLNames->texNames : NULL;
    int i = glId - ZT_FIRST_GL_ID;
    GLuint name = (GLuint)(uintptr_t)entry(names, i);
    if (name == 0)
        return;
    glDeleteTextures(1, &name);
    clearEntry(names, i);
    changeCount++;
}

void **ztTexture::qv_getStateTexData(int create) const
{
    ztState *st = ztCurState;
    int i = glId - ZT_FIRST_GL_ID;
    if (st == NULL || st->texIdLists[1] == NULL || i < 0)
        return NULL;
    ztList *values = st->texIdLists[1];
    void **record = (void **)values->get(i);
    if (record == NULL && create) {
        record = (void **)ztMemory::calloc(4, sizeof(void *), getArena());
        if (record == NULL)
            return NULL;
        // The list holds the records, so a context state destroyed before
        // the textures frees them.
        if (!values->holdsRefs())
            values->setHoldsRefs(1);
        values->set(i, record);
        if (values->get(i) != record) { // the list could not grow
            ztMemory::free(record);
            record = NULL;
        }
    }
    return record;
}

namespace {

// The texture LOD of the current context that applies to a texture
// without values of its own: NULL for the defaults. Without a current
// context `message` is reported and *ok is false.
const ztTexLOD *lodInForce(const char *message, bool *ok)
{
    ztGeoState *g = ztCurGState;
    *ok = g != NULL;
    if (g == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s", message);
        return NULL;
    }
    return (g->enTexLOD && g->texLOD) ? g->texLOD : NULL;
}

void writeValues(float *const *out, const float *v, int n)
{
    for (int k = 0; k < n; k++)
        if (out[k])
            *out[k] = v[k];
}

} // namespace

void ztTexture::getCurLODRange(float *min, float *max) const
{
    if (modeFlags & ZTTEX_MODE_OWN_RANGE) {
        getLODRange(min, max);
        return;
    }
    bool ok = false;
    const ztTexLOD *lod = lodInForce("ztTexture::getCurLODRange - Range values are not set on "
                                     "the ztTexture and the current state pointer is NULL!",
                                     &ok);
    const float dft[2] = {ZTTLOD_MIN_DEFAULT, ZTTLOD_MAX_DEFAULT};
    float *const out[2] = {min, max};
    if (ok)
        writeValues(out, lod ? lod->range : dft, 2);
}

void ztTexture::getCurLODBias(float *s, float *t, float *r) const
{
    if (modeFlags & ZTTEX_MODE_OWN_BIAS) {
        getLODBias(s, t, r);
        return;
    }
    bool ok = false;
    const ztTexLOD *lod = lodInForce("ztTexture::getCurLODBias - Bias values are not set on "
                                     "the ztTexture and the current state pointer is NULL!",
                                     &ok);
    const float dft[3] = {0.0f, 0.0f, 0.0f};
    float *const out[3] = {s, t, r};
    if (ok)
        writeValues(out, lod ? lod->bias : dft, 3);
}

extern "C" ztTexture *ztGetCurTex(void) { return ztCurGState ? ztCurGState->texture : NULL; }

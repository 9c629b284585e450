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
#include "texture/texdraw.h"
#include "state/glnames.h"
#include "state/live.h"

#include <GL/gl.h>
#include <stdint.h>

// ---- the per-context tables ----

void *qvTex::entry(const ztList *table, int id)
{
    return table ? table->get(id - ZT_FIRST_GL_ID) : NULL;
}

void qvTex::setEntry(ztList *table, int id, void *value)
{
    int i = id - ZT_FIRST_GL_ID;
    if (table == NULL || i < 0)
        return;
    // Clearing an entry the table does not have changes nothing.
    if (value == NULL && i >= table->getNum())
        return;
    table->set(i, value);
}

ztList *qvTex::boundTable() { return ztCurState ? ztCurState->texIdLists[0] : NULL; }
ztList *qvTex::texNameTable() { return ztCurGLNames ? ztCurGLNames->texNames : NULL; }
ztList *qvTex::dlNameTable() { return ztCurGLNames ? ztCurGLNames->dlNames : NULL; }
bool qvTex::useTexObjects() { return (qvTexFeatures() & QV_TEXF_OBJECTS) != 0; }

namespace {

// What a destroyed texture leaves in one context state: its own entries
// (bound texture, load values) and every other texture's bound-texture
// entry naming it as the image its GL object holds (the frame of a
// texture list).
void forgetIn(ztState *st, const ztTexture *tex)
{
    const int id = tex->glId;
    if (ztList *bound = st->texIdLists[0]) {
        qvTex::setEntry(bound, id, NULL);
        for (int k = 0; k < bound->getNum(); k++)
            if (bound->get(k) == tex)
                bound->set(k, NULL);
    }
    if (ztList *values = st->texIdLists[1]) {
        void *record = qvTex::entry(values, id);
        qvTex::setEntry(values, id, NULL);
        ztMemory::free(record);
    }
}

} // namespace

void ztTexture::qv_forgetInContext()
{
    _ztStateForgetAttr(this);
    qvTex::forgetFrame(this);
    for (ztState *st : qvLiveStates())
        forgetIn(st, this);
    // The texture's GL objects go from every name space it was made in.
    qvGLNames::giveBack(glId);
}

int ztTexture::getGLHandle() const
{
    GLuint name = qvTex::useTexObjects() ? qvTex::texName(glId) : qvTex::dlName(glId);
    return name == 0 ? -1 : (int)name;
}

void ztTexture::deleteGLHandle()
{
    GLuint name = qvTex::texName(glId);
    if (name == 0)
        return;
    glDeleteTextures(1, &name);
    qvTex::setEntry(qvTex::texNameTable(), glId, NULL);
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
    // A texture's own LOD object, applied last, is not the state's: the
    // one it replaced is.
    const ztTexLOD *lod =
        (g->texOwnLOD != NULL && g->texLOD == g->texOwnLOD) ? g->texStateLOD : g->texLOD;
    return (g->enTexLOD && lod) ? lod : NULL;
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

// Applying and binding textures: the current texture of the global state,
// its GL object bound (formatted and loaded first when needed), the frames
// of texture lists (each its own GL object, or loaded into the list's
// object), the detail texture and the texture's own LOD.
#include <ztTexture.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztTexLOD.h>

#include "state/hooks.h"
#include "texture/texdraw.h"
#include "texture/texfeatures.h"
#include "texture/texstate.h"
#include "display/statscount.h"

#include <GL/gl.h>
#include <algorithm>
#include <vector>

namespace {

unsigned int texFeatures() { return qvTexFeatures(); }

const unsigned char kResolving = 0x2;

// The entry at a frame, or NULL.
ztTexture *frameEntry(const ztList *list, int i) { return (ztTexture *)list->get(i); }

// The textures whose texture list is set (through setList).
std::vector<ztTexture *> &listOwners()
{
    static std::vector<ztTexture *> owners;
    return owners;
}

void noteListOwner(ztTexture *tex, bool owns)
{
    std::vector<ztTexture *> &v = listOwners();
    auto it = std::find(v.begin(), v.end(), tex);
    if (owns && it == v.end())
        v.push_back(tex);
    else if (!owns && it != v.end())
        v.erase(it);
}

} // namespace

void qvTex::forgetFrame(ztTexture *tex)
{
    noteListOwner(tex, false);
    for (ztTexture *owner : listOwners()) {
        ztList *l = owner->texList;
        // A list that holds its frames never holds one being destroyed.
        if (l == NULL || l->holdsRefs())
            continue;
        for (int i = 0; i < l->getNum(); i++)
            if (l->get(i) == tex)
                l->set(i, NULL);
    }
}

// ---------------------------------------------------------------- lists

bool ztTexture::qv_listLeadsHere(const ztList *list) const
{
    // Every texture the list reaches through the lists of its entries.
    std::vector<const ztList *> lists{list};
    std::vector<const ztTexture *> seen;
    while (!lists.empty()) {
        const ztList *l = lists.back();
        lists.pop_back();
        for (int i = 0; l != NULL && i < l->getNum(); i++) {
            const ztTexture *t = frameEntry(l, i);
            if (t == NULL || std::find(seen.begin(), seen.end(), t) != seen.end())
                continue;
            if (t == this)
                return true;
            seen.push_back(t);
            lists.push_back(t->texList);
        }
    }
    return false;
}

void ztTexture::setList(ztList *list)
{
    if (list == texList)
        return;
    if (list != NULL && qv_listLeadsHere(list)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::setList() - texture list of %s contains the texture itself.",
                 qvTex::printName(this));
        return;
    }
    ztMemory::ref(list);
    ztList *old = texList;
    texList = list;
    noteListOwner(this, list != NULL);
    ztMemory::unrefDelete(old);
}

ztTexture *ztTexture::qv_getApply(int idleOthers)
{
    if (texList == NULL || frame <= -1.0f)
        return qvTex::drawnTexture(this);
    // A list changed after it was set may lead back here.
    if (qvBusy & kResolving) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::apply() - texture list of %s contains the texture itself.",
                 qvTex::printName(this));
        return NULL;
    }
    const int i = (int)frame;
    const int n = texList->getNum();
    if (i >= n) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::apply() - texture frame no %d is beyond max of %d.", i, n);
        return NULL;
    }
    ztTexture *e = frameEntry(texList, i);
    if (e == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::apply() - texture list has no frame %.2f.",
                 (double)frame);
        return NULL;
    }
    qvBusy |= kResolving;
    ztTexture *r = e->qv_getApply(idleOthers);
    qvBusy &= ~kResolving;
    if (r != NULL && (modeFlags & ZTTEX_MODE_LIST_MASK) == 1 &&
        !(r->texList != NULL && r->frame > -1.0f) && idleOthers) {
        // The frame applied before leaves texture memory first, unless it
        // was idled already.
        ztTexture *p = qvTex::entryTexture(qvTex::entry(qvTex::boundTable(), glId));
        if (p != NULL && p != r &&
            qvTex::entry(qvTex::boundTable(), p->glId) != qvTex::idledEntry())
            p->qv_idle();
    }
    return r;
}

// ---------------------------------------------------------------- apply

void ztTexture::apply()
{
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_TEXTURE), this);
    else
        qv_apply();
}

void ztTexture::qv_apply() { qv_applyBound(); }

ztTexture *ztTexture::qv_applyBound()
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return NULL;
    qvCountCall(ZTSM_TEXTURES);
    if (detailTex != NULL && (magFilter & ZTTEX_DETAIL))
        qvCountCall(ZTSM_DETAILED);
    else if (magFilter & ZTTEX_SHARPEN)
        qvCountCall(ZTSM_SHARPENED);
    if (!qvForcing && (g->overrideMask & ZTSTATE_TEXTURE))
        return NULL;
    // A clip texture draws with its apply texture's object (a slave with
    // its master's), each with its own LOD.
    bool sharedObject = false;
    ztTexture *f = qvTex::drawnTexture(this, &sharedObject);
    // List mode 2: the frames are loaded into this texture's own object,
    // again whenever another frame is applied or the object is made anew.
    bool intoOwn = false;
    if (texList != NULL && frame > -1.0f) {
        f = qv_getApply(1);
        if (f == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexture::apply() - bad ztTexture list reference.");
            return NULL;
        }
        intoOwn = (modeFlags & ZTTEX_MODE_LIST_MASK) == 2 && (texFeatures() & QV_TEXF_SUBLOAD);
    }
    const int d = (detailTex != NULL && f->detailTex != NULL) ? f->detailTex->glId : -1;
    if (f->components < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::apply() - bad number of components %d",
                 f->components);
        return NULL;
    }
    // The detail texture beside the texture.
    ztTexture *dt = f->detailTex;
    if (dt != NULL && dt != f && (f->magFilter & ZTTEX_DETAIL)) {
        const bool dirty = _ztSharedDirtCheck(dt->glId, dt->changeCount) != 0;
        if (!dirty && (dt->stateFlags & ZTTEX_STATE_FORMATTED_DETAIL) &&
            !(qvGfxFeatures() & QV_GFXF_NO_TEX_LISTS))
            dt->qv_bind(d, g, NULL);
        else
            dt->qv_subload(1, d, 1, dt->loadSource, NULL, dt->srcOrigin[0], dt->srcOrigin[1], -1,
                           dt->dstOrigin[0], dt->dstOrigin[1], -1, -1, ZTTEX_LEVEL_ALL);
        qvCountCall(ZTSM_DETAIL_TEXTURES);
    } else {
        g->detailTex = NULL;
    }
    if (intoOwn) {
        if (qvTex::entry(qvTex::boundTable(), glId) != f || _ztSharedIsDirty(glId, changeCount))
            qv_reload(f);
        else
            qv_bind(glId, g, NULL);
    } else if (_ztSharedDirtCheck(f->glId, f->changeCount)) {
        f->qv_format(1, ZTTEX_LEVEL_ALL);
        f->qv_bind(f->glId, g, NULL);
        f->qv_load(f->glId, 0, ZTTEX_LEVEL_ALL);
    } else {
        f->qv_bind(f->glId, g, NULL);
        if (f->modeFlags & ZTTEX_MODE_BASE_LOAD)
            f->qv_load(f->glId, 0, ZTTEX_LEVEL_ALL);
    }
    qvTex::setEntry(qvTex::boundTable(), glId, f);
    ztTexture *bound = intoOwn ? this : f;
    // LOD: the texture's own, else the texture LOD in force (the one an
    // own LOD replaced) again on the texture now bound. It stays the one
    // in force: nothing is marked or saved for it.
    if (lod != NULL) {
        lod->qv_texApply((int)(modeFlags & (ZTTEX_MODE_OWN_BIAS | ZTTEX_MODE_OWN_RANGE)),
                         sharedObject);
    } else {
        ztTexLOD *inForce = g->texLOD;
        if (inForce != NULL && inForce == g->texOwnLOD)
            inForce = g->texStateLOD;
        g->texLOD = inForce;
        g->texOwnLOD = NULL;
        g->texStateLOD = NULL;
        const unsigned int target = (unsigned int)bound->bindTarget;
        if (inForce != NULL)
            qvCountCall(QV_STAT_TEXLODS);
        if (inForce != NULL && g->enTexLOD && target != 0) {
            if (qvTexLODRangeUsable())
                qvSendTexLODRange(inForce->range, target);
            if (qvTexLODBiasUsable())
                qvSendTexLODBias(inForce->bias, target, (unsigned int *)&inForce->flags,
                                 ZTTLOD_BIAS_NOTED);
            qvCountChange(QV_STAT_TEXLODS);
        }
    }
    return bound;
}

// The frame f loaded into this list's own GL object (list mode 2), at the
// smaller of the two load sizes.
void ztTexture::qv_reload(ztTexture *f)
{
    ztGeoState *g = ztCurGState;
    int own[2], fs[2], load[2];
    for (int a = 0; a < 2; a++) {
        own[a] = loadSize[a] >= 0 ? loadSize[a] : size[a];
        fs[a] = f->loadSize[a] >= 0 ? f->loadSize[a] : (f->size[a] > 0 ? f->size[a] : own[a]);
        load[a] = std::min(own[a], fs[a]);
    }
    if (_ztSharedDirtCheck(glId, changeCount)) {
        qv_format(1, ZTTEX_LEVEL_ALL);
        qv_bind(glId, g, NULL);
        qv_load(glId, 0, ZTTEX_LEVEL_ALL);
    } else {
        qv_bind(glId, g, NULL);
    }
    qv_subload(1, glId, 0, f->loadSource, f->effLoadImage, f->srcOrigin[0], f->srcOrigin[1],
               f->size[0], f->dstOrigin[0], f->dstOrigin[1], load[0], load[1], ZTTEX_LEVEL_ALL);
}

// ---------------------------------------------------------------- bind

void ztTexture::qv_bind(int id, ztGeoState *g, void *stats)
{
    (void)stats;
    ztState *st = ztCurState;
    if (g == NULL || st == NULL)
        return;
    if (!qvForcing)
        qvMark(ZTSTATE_TEXTURE);
    if (id < 0)
        id = glId;
    if (g->enTexture && st->texTarget != enableTarget) {
        if (st->texTarget)
            glDisable(st->texTarget);
        if (enableTarget)
            glEnable(enableTarget);
        st->texTarget = (unsigned short)enableTarget;
    }
    const bool objects = qvTex::useTexObjects();
    GLuint name;
    if (objects) {
        name = qvTex::texName(id);
        if (qvTex::entry(qvTex::boundTable(), glId) == qvTex::idledEntry()) {
            const GLclampf half = 0.5f;
            if (name != 0)
                glPrioritizeTextures(1, &name, &half);
            qvTex::setEntry(qvTex::boundTable(), id, this);
        }
    } else {
        name = qvTex::dlName(id);
    }
    // A texture load when the source is not the image or the texture is
    // not resident.
    if (ztCurStateStats != NULL && (loadSource != ZTTEX_SRC_IMAGE || !qv_isLoadedTarget((int)name)))
        qvStatsCountTexLoad((double)qv_calcTexLoadSize(size[0], size[1], size[2], ZTTEX_LEVEL_ALL));
    const bool callsLists = !objects && !(qvGfxFeatures() & QV_GFXF_NO_TEX_LISTS);
    if ((modeFlags & ZTTEX_MODE_IS_DETAIL) && (texFeatures() & QV_TEXF_DETAIL)) {
        if (g->detailTex == this)
            return;
        if (objects) {
            if (g->texture == this) {
                glBindTexture(GL_TEXTURE_2D, 0);
                g->texture = NULL;
            }
            if (bindTarget)
                glBindTexture(bindTarget, name);
        } else if (callsLists && name != 0) {
            glCallList(name);
        }
        g->detailTex = this;
        qvCountChange(ZTSM_DETAIL_TEXTURES);
        return;
    }
    if (g->texture == this && !qvForcing)
        return;
    qvCountChange(ZTSM_TEXTURES);
    if (detailTex != NULL && (magFilter & ZTTEX_DETAIL))
        qvCountChange(ZTSM_DETAILED);
    else if (magFilter & ZTTEX_SHARPEN)
        qvCountChange(ZTSM_SHARPENED);
    if (objects) {
        if (bindTarget)
            glBindTexture(bindTarget, name);
    } else if (callsLists && name != 0) {
        glCallList(name);
    }
    g->texture = this;
}

// Scenes: the root group a channel views, its geometry state and its paths
// to the light sources below it.
#include <ztScene.h>
#include <ztChannel.h>
#include <ztCullDraw.h>
#include <ztCuller.h>
#include <ztBuffer.h>
#include <ztDispList.h>
#include <ztPath.h>
#include <ztTraverser.h>

#include "runtime/classes.h"

#include <vector>

ztType *ztScene::classType = NULL;

void ztScene::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_SCENE);
}

ZT_CLASS_INIT(ZT_CLASS_SCENE, ztScene::init)

/* ---------------- construction ---------------- */

ztScene::ztScene() : ztGroup(_ztCurrentBuffer)
{
    zt_construct(_ztCurrentBuffer);
    _ztCurrentBuffer->zt_updateList(this, 1);
}

ztScene::ztScene(ztBuffer *buffer) : ztGroup(buffer)
{
    zt_construct(buffer);
}

void ztScene::zt_construct(ztBuffer *buffer)
{
    init();
    lsourcePaths = new ztList(ZTLIST_ELT_SIZE, 1);
    walkingLSources = false;
    home = buffer;
    ownsGState = 1;
    setType(classType);
    gstateMode = 0;
    gstate = NULL;
    gstateIndex = -1;
    flags |= NEEDS_UPDATE;
}

ztScene::ztScene(const ztScene *src, ztBuffer *buffer)
    : ztGroup(src, buffer)
{
    setType(classType);
    home = buffer;
    ownsGState = 0;
    lsourcePaths = new ztList(ZTLIST_ELT_SIZE, 1);
    walkingLSources = false;
    // A buffer's copy shares the source's state without a reference.
    gstateMode = src->gstateMode;
    gstate = src->gstate;
    gstateIndex = src->gstateIndex;
    flags |= NEEDS_UPDATE;
}

ztScene::~ztScene()
{
    zt_releaseGState();
    for (int i = 0; i < lsourcePaths->getArrayLen(); i++)
        delete static_cast<ztPath *>(lsourcePaths->get(i));
    delete lsourcePaths;
}

ztUpdatable *ztScene::zt_bufferClone(ztBuffer *buffer) { return new ztScene(this, buffer); }

void ztScene::zt_updateBufferList(ztBuffer *buffer, int add) { buffer->zt_updateList(this, add); }

int ztScene::zt_addParent(ztGroup *) { return -1; }

int ztScene::checkDelete()
{
    // Unreferenced: the geometry state goes with the scene's deletion.
    if (getRef() <= 0 && !zt_isDeletionQueued())
        zt_releaseGState();
    return ztGroup::checkDelete();
}

void ztScene::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    if (FILE *f = trav->writeFile) {
        ztGeoState *gs = nb_getGState();
        trav->zt_indent(0);
        fprintf(f, "ztGeoState: %p\n", (void *)gs);
        if (gs && verbose) {
            const int blanks = 2 * (trav->writeLevel + 2);
            std::vector<char> prefix((size_t)blanks + 1, ' ');
            prefix[(size_t)blanks] = '\0';
            gs->print(which, verbose, prefix.data(), f);
        }
    }
    zt_writeChildren(trav, which, verbose);
    zt_postWrite(trav, which, verbose);
}

ztNode *ztScene::nb_clone()
{
    ztScene *clone = new ztScene();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    clone->zt_dirty(LSOURCES_DIRTY);
    return clone;
}

/* ---------------- geometry state ---------------- */

void ztScene::zt_releaseGState()
{
    // The owner's reference alone: a buffer's copy took none.
    if ((gstateMode & 1) == 0 && gstate && ownsGState) {
        ztGeoState *gs = gstate;
        gstate = NULL;
        ztBuffer::unrefDelete(gs);
    }
    gstate = NULL;
}

void ztScene::nb_setGState(ztGeoState *gs)
{
    ztMemory::ref(gs);
    if ((gstateMode & 1) == 0 && ownsGState)
        ztMemory::unref(gstate);
    ownsGState = 1;
    gstateMode = 0;
    gstate = gs;
    gstateIndex = -1;
    zt_addUpdate(UPDATE_GSTATE);
}

void ztScene::nb_setGStateIndex(int index)
{
    if ((gstateMode & 1) == 0 && ownsGState)
        ztMemory::unref(gstate);
    gstate = NULL;
    gstateMode = index < 0 ? 0 : 1;
    gstateIndex = index < 0 ? -1 : index;
    zt_addUpdate(UPDATE_GSTATE);
}

ztGeoState *ztScene::nb_getGState() const
{
    if ((gstateMode & 1) == 0)
        return gstate;
    const ztList *table = ztCurDList ? ztCurDList->gstateTable : ztCurGStateTable;
    if (table == NULL || gstateIndex >= table->num)
        return NULL;
    return static_cast<ztGeoState *>(table->array[gstateIndex]);
}

int ztScene::nb_getGStateIndex() const { return (gstateMode & 1) ? gstateIndex : -1; }

/* ---------------- updates ---------------- */

void ztScene::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztScene *src = static_cast<const ztScene *>(from);
    if (code == UPDATE_GSTATE) {
        if (src == this)
            return;
        zt_releaseGState();
        ownsGState = 0;
        gstateMode = src->gstateMode;
        gstate = src->gstate;
        gstateIndex = src->gstateIndex;
        return;
    }
    if (code != UPDATE_LSOURCE_PATHS) {
        ztGroup::zt_applyUpdate(from, code);
        return;
    }
    if (src == this)
        return;
    const int n = src->lsourcePaths->getNum();
    for (int i = 0; i < n; i++) {
        const ztPath *from = static_cast<const ztPath *>(src->lsourcePaths->get(i));
        ztPath *to = static_cast<ztPath *>(lsourcePaths->get(i));
        if (to == NULL) {
            to = new ztPath(ZTLIST_ELT_SIZE, 4);
            lsourcePaths->set(i, to);
        }
        to->reset();
        for (int k = 0; from && k < from->getNum(); k++) {
            ztNode *node = static_cast<ztNode *>(from->get(k));
            to->add(node ? zt_indexUpdatable(home, node) : NULL);
        }
    }
    lsourcePaths->setNum(n);
}

/* ---------------- light sources ---------------- */

ztPath *ztScene::zt_getLSourcePath(int i) const
{
    return i >= 0 && i < lsourcePaths->getNum() ? static_cast<ztPath *>(lsourcePaths->get(i))
                                                : NULL;
}

void ztScene::zt_cleanLSources(_ztLSourceList *lsources)
{
    if ((flags & LSOURCES_DIRTY) == 0)
        return;
    lsourcePaths->setNum(0);
    for (int i = 0; lsources && i < lsources->count; i++) {
        ztUpdatable *obj = _ztIdLookup(_ztCurrentBuffer, lsources->elements[i]);
        if (obj && obj->isOfType(ztNode::getClassType()))
            static_cast<ztNode *>(obj)->zt_findParentPaths(this, lsourcePaths);
    }
    zt_addUpdate(UPDATE_LSOURCE_PATHS);
}

void ztScene::nb_clean(uint64_t bits, float *stats)
{
    // The bit that says the light sources below changed goes only with
    // the paths rebuilt, whoever cleans it: the frame, or a culler that
    // cleans its root before it culls (in a CULL or DRAW callback that
    // changed the scene, before the next frame's clean). While the paths
    // are walked they stay as they are, and the bit stays for later.
    if ((bits & flags & LSOURCES_DIRTY) != 0) {
        if (walkingLSources)
            bits &= ~LSOURCES_DIRTY;
        else
            zt_cleanLSources(_ztCurrentBuffer ? _ztCurrentBuffer->lsourceList : NULL);
    }
    ztGroup::nb_clean(bits, stats);
}

bool ztScene::zt_leadsToLSource(const ztPath *path) const
{
    const int n = path ? path->getNum() : 0;
    if (n < 2 || path->get(0) != this)
        return false;
    // Only a node found among the children of the one before is read.
    const ztNode *at = this;
    for (int k = 1; k < n; k++) {
        const ztNode *next = static_cast<const ztNode *>(path->get(k));
        if (!at->isOfType(ztGroup::getClassType()) ||
            static_cast<const ztGroup *>(at)->nb_searchChild(next) < 0)
            return false;
        at = next;
    }
    return true;
}

int ztScene::zt_cullLSources(int mode, _ztCuller *culler)
{
    ztChannel *chan = culler ? culler->getCullChan() : NULL;
    if (chan == NULL)
        return 0;
    const int chanMode = chan->nb_getTravMode(ZTTRAV_CULL);
    if ((mode & 8) || (chanMode & 8))
        return 0;
    // Light sources that came or went since the frame's clean (in a
    // callback) are placed from this cull on.
    if (flags & LSOURCES_DIRTY)
        nb_clean(LSOURCES_DIRTY, _ztCleanCountPtr);
    chan->nb_setTravMode(ZTTRAV_CULL, (mode & ~2) | (1 << 28));
    walkingLSources = true;
    // A path the scene no longer holds (changed by a callback of this
    // pass) is left out, never walked into another child.
    for (int i = 0; i < lsourcePaths->getNum(); i++) {
        ztPath *path = static_cast<ztPath *>(lsourcePaths->get(i));
        if (zt_leadsToLSource(path))
            ztCullPath(path, NULL, 7);
    }
    walkingLSources = false;
    chan->nb_setTravMode(ZTTRAV_CULL, chanMode);
    return 0;
}

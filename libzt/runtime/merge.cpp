// Buffer merge: a user buffer's objects, pending child changes, deletions
// and per-kind lists move into the application buffer. A child change
// that names objects of different buffers waits in a merge record until a
// merge brings both into one buffer.
#include <ztBuffer.h>
#include <ztGeoSet.h>
#include <ztNotify.h>
#include <ztProcess.h>
#include <ztString.h>
#include <ztUpdatable.h>
#include <ztUpdateList.h>
#include <ztUpdateQueue.h>

#include "runtime/classes.h"
#include "runtime/ids.h"
#include "runtime/merge.h"

namespace {

// Operations of the generic requests.
enum { OP_INSERT = 100, OP_REMOVE = 200, OP_ADD = 300, OP_REPLACE = 400, OP_SET = 500 };
// The group's own requests.
enum { CODE_ADD_CHILD = 10, CODE_REMOVE_CHILD = 11 };

// Indexed by kind. Entry 0 belongs to no kind and stays NULL, and the others stay NULL until
// _ztSetMergeOps installs them.
const _ztMergeOps *mergeOps[ZT_MERGE_NUM_KINDS] = {};

// NULL for an unknown operation, which zt_addGenericMergeUpdate takes as its sign to refuse the
// request.
const char *opName(int operation)
{
    switch (operation) {
    case OP_INSERT: return "insert";
    case OP_REMOVE: return "remove";
    case OP_ADD: return "add";
    case OP_REPLACE: return "replace";
    case OP_SET: return "set";
    }
    return NULL;
}

// The caller checks mem for NULL first; ofClass and ofType below do that themselves.
bool isUpdatable(const ztMemory *mem)
{
    return mem->isOfType(ztUpdatable::getClassType()) != 0;
}

bool ofClass(const ztMemory *mem, int index)
{
    return mem != NULL && mem->isOfType(_ztClassType(index)) != 0;
}

bool ofType(const ztMemory *mem, ztType *type)
{
    return mem != NULL && type != NULL && mem->isOfType(type) != 0;
}

// Buffer b's copy of the updatable obj (NULL for a NULL obj).
ztUpdatable *copyIn(const ztBuffer *b, const void *obj)
{
    // The lookup goes by id, so the copy found may be at another address than obj. The cast is
    // unchecked: obj must point to a ztUpdatable, which is why callers test the class first or
    // know it from the record's kind.
    return obj ? _ztIdLookup(b, static_cast<const ztUpdatable *>(obj)->zt_getztId()) : NULL;
}

// A waiting record holds a reference on each child that is no updatable
// (geometry sets, strings), so that it cannot be destroyed before the
// record applies; updatables drop the records that name them when they
// are destroyed.
void holdChildren(const _ztMergeUp &rec, bool take)
{
    // Taking and giving back must run over the same pair of pointers, so a record's child and
    // replacement may not change while it waits. Pointers that lead to no ztMemory, such as the
    // NULL replacement of an add, are passed over.
    for (void *p : {rec.child, rec.replacement}) {
        ztMemory *mem = ztMemory::getMemory(p);
        if (mem == NULL || isUpdatable(mem))
            continue;
        if (take)
            mem->ref();
        else
            mem->unref();
    }
}

void appendRecord(_ztMergeUpdateList *list, const _ztMergeUp &rec)
{
    // The references are taken before the record becomes visible in the list, so a listed record
    // with a live code holds its children.
    holdChildren(rec, true);
    list->append(rec);
}

// Applies the records of `list` in order on the application buffer,
// removing those done; records dropped meanwhile (code -1) go silently.
void applyRecords(ztBuffer *app, _ztMergeUpdateList *list)
{
    if (list == NULL)
        return;
    // The index moves on only past a record that must wait, since a removal shifts the next one
    // into the same place. With A, B, C where B has to wait, A goes, B stays at 0, and C is then
    // tried at 1.
    for (int i = 0; i < list->count;) {
        if ((*list)[i].code != -1) {
            // Work on a copy: the operation may destroy an object, and dropMergeRecords then
            // overwrites the entry in the list. The copy still has the pointers needed below to
            // give the references back.
            _ztMergeUp rec = (*list)[i];
            // A 0 means that an object is not in this buffer yet, so the record stays. An unknown
            // code answers 1 and leaves the list after its warning.
            if (!app->zt_applyMergeUpdate(rec)) {
                i++;
                continue;
            }
            // A destruction while applying may have dropped it already.
            if ((*list)[i].code != -1)
                holdChildren(rec, false);
        }
        // Ordered removal keeps the remaining changes in the order they were requested, which
        // matters when several concern the same container.
        list->orderedRemove(i);
    }
}

bool currentBuffer(int operation)
{
    if (_ztCurrentBuffer != NULL)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::%s() NULL current ztBuffer\n",
             opName(operation));
    return false;
}

const char *nameOf(const ztMemory *mem) { return mem ? mem->getTypeName() : "unknown"; }

} // namespace

extern "C" void _ztSetMergeOps(int kind, const _ztMergeOps *ops)
{
    // A kind outside 1 to 4 is ignored without a message. Only the pointer is kept, so the table
    // of operations must stay valid as long as it is installed.
    if (kind >= ZT_MERGE_GROUP && kind < ZT_MERGE_NUM_KINDS)
        mergeOps[kind] = ops;
}

void zt::releaseMergeRecords(ztBuffer *b)
{
    _ztMergeUpdateList *list = b->mergeUpdateList;
    if (list == NULL)
        return;
    // A record with code -1 was dropped earlier and its references were given back then; releasing
    // it again would take away a reference that belongs to someone else.
    for (int i = 0; i < list->count; i++)
        if ((*list)[i].code != -1)
            holdChildren((*list)[i], false);
    list->count = 0;
}

void zt::dropMergeRecords(const void *obj)
{
    // Objects are compared by address and not by id, so only records that name this very copy are
    // dropped, in whichever role it appears.
    forEachBuffer([obj](ztBuffer *b) {
        _ztMergeUpdateList *list = b->mergeUpdateList;
        for (int i = 0; list && i < list->count; i++) {
            _ztMergeUp &rec = (*list)[i];
            if (rec.code == -1 ||
                (rec.object != obj && rec.child != obj && rec.replacement != obj))
                continue;
            // The references go first, because emptying the record loses the pointers to the held
            // children.
            holdChildren(rec, false);
            // The entry is emptied and left in place: applyRecords may be in the middle of this
            // list, and removing an entry here would shift the index it is using.
            rec = _ztMergeUp::empty();
        }
    });
}

/* ---------------- merging ---------------- */

void ztBuffer::merge()
{
    ztBuffer *current = _ztCurrentBuffer;
    if (current == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::merge() NULL current ztBuffer\n");
        return;
    }
    if (current == _ztAppBuffer) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::merge() Cannot merge APP buffer\n");
        return;
    }
    const int slots = ztObject::getNumNamedUserDataSlots();
    // The merge functions run while the new objects are still in the current buffer's id table.
    // After zt_merge that table no longer has them and newIdList is empty.
    for (int slot = 0; slot < slots; slot++) {
        ztMergeFuncType fn = ztObject::getMergeFunc(slot);
        if (fn == NULL)
            continue;
        for (int i = 0; i < current->newIdList.count; i++) {
            ztUpdatable *obj = _ztIdLookup(current, current->newIdList[i]);
            if (obj && obj->getUserData() != NULL)
                fn(obj);
        }
    }
    current->zt_prepareNewUpdatables(1);
    // Only a caller whose stage includes the application merges at once. Any other leaves a
    // request, which zt_mergeBuffers picks up later, so on return the objects may still be in the
    // user buffer.
    if (_ztAppBuffer && (ztGetStage(0, NULL) & ZTPROC_APP))
        _ztAppBuffer->zt_merge(current);
    else
        current->mergeRequest = 1;
}

void ztBuffer::zt_mergeBuffers()
{
    {
        // The lock covers only the copying of the list. The merges work from the snapshot, so they
        // do not keep other users of the list waiting and may take that lock themselves.
        std::lock_guard<std::mutex> guard(bufferListLock);
        registeredSnapshot = registeredBuffers;
    }
    for (int i = 0; i < registeredSnapshot.count; i++) {
        ztBuffer *b = (ztBuffer *)registeredSnapshot[i];
        // Reading and clearing the request is one step, so a request made during the merge is kept
        // for the next call and not lost.
        if (b->mergeRequest.exchange(0))
            zt_merge(b);
    }
}

void ztBuffer::zt_merge(ztBuffer *src)
{
    if (src == this || src == NULL)
        return;
    // The objects move first, under their old ids, because copyIn finds them through this buffer's
    // table when the child changes are applied further down. Ids whose object is gone are skipped.
    for (int i = 0; i < src->newIdList.count; i++) {
        const int id = src->newIdList[i];
        if (ztUpdatable *obj = _ztIdLookup(src, id)) {
            zt_setId(id, obj);
            // Clearing the slot leaves the object with one buffer only; src no longer answers for
            // the id.
            src->idTable[id] = NULL;
        }
    }
    src->newIdList.count = 0;

    if (updateQueue && src->updateQueue) {
        _ztUpdateList *mine = updateQueue->getCurrentUpdateList();
        _ztUpdateList *theirs = src->updateQueue->getCurrentUpdateList();
        // The source's updates must be taken over before they are skipped for each of its clients
        // and cleaned out below; the other way round they would be lost.
        if (mine && theirs)
            mine->nb_merge(theirs);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, ">>>> APP zt_merge - before <<<<\n");
        src->updateQueue->printUpdates();
        for (int c = 0; c < src->updateQueue->getNumClients(); c++)
            src->updateQueue->skipClientUpdates(c);
        src->updateQueue->cleanUpdates();
        src->updateQueue->startUpdate();
        src->updateQueue->printUpdates();
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, ">>>> APP zt_merge - after <<<<\n");
    }

    // Container operations called while applying may consult the current buffer, so the
    // application buffer stands in for the caller's until both lists are done.
    ztBuffer *previous = _ztCurrentBuffer;
    _ztCurrentBuffer = _ztAppBuffer ? _ztAppBuffer : this;
    // The records of src come first, then those already waiting here, which the newly arrived
    // objects may have completed. A record of src that still lacks an object stays in src's own
    // list and is tried again when src is next merged.
    applyRecords(this, src->mergeUpdateList);
    applyRecords(this, mergeUpdateList);
    _ztCurrentBuffer = previous;

    deleteList.append(src->deleteList);
    src->deleteList.count = 0;
    needsUpdateList.append(src->needsUpdateList);
    src->needsUpdateList.count = 0;
    // Held to the end of the function, for all three lists below. A list is moved only if both
    // buffers have one; otherwise the source keeps its entries.
    std::lock_guard<std::mutex> guard(listLock);
    if (sequenceList && src->sequenceList) {
        sequenceList->append(*src->sequenceList);
        src->sequenceList->count = 0;
    }
    if (sceneList && src->sceneList) {
        sceneList->append(*src->sceneList);
        src->sceneList->count = 0;
    }
    if (lsourceList && src->lsourceList) {
        lsourceList->append(*src->lsourceList);
        src->lsourceList->count = 0;
    }
}

/* ---------------- recording child changes ---------------- */

int ztBuffer::zt_addMergeUpdate(int code, void *group, void *child)
{
    // Answers -1 when this buffer keeps no merge list, 0 when the change was not queued and 1 when
    // it waits for a merge.
    if (mergeUpdateList == NULL)
        return -1;
    _ztMergeUp rec = {code, -1, group, child, NULL};
    // Only the two group requests can be applied here at once, and only if both objects are in
    // this buffer. Any other code is queued as it stands.
    if ((code == CODE_ADD_CHILD || code == CODE_REMOVE_CHILD) && copyIn(this, group) &&
        copyIn(this, child)) {
        zt_applyMergeUpdate(rec);
        return 0;
    }
    appendRecord(mergeUpdateList, rec);
    return 1;
}

int ztBuffer::zt_addGenericMergeUpdate(int operation, void *container, int index, void *child,
                                       void *replacement)
{
    if (mergeUpdateList == NULL)
        return -1;
    const char *op = opName(operation);
    if (op == NULL)
        return -1;
    ztMemory *c = ztMemory::getMemory(container);
    ztMemory *ch = ztMemory::getMemory(child);
    // The replacement is looked at only for a replace, so for other operations callers may pass
    // anything there, NULL included.
    ztMemory *r = operation == OP_REPLACE ? ztMemory::getMemory(replacement) : NULL;
    // Three pointers are checked in each case; without a replacement the child simply takes the
    // third place and is checked twice.
    for (const void *p : {container, child, operation == OP_REPLACE ? replacement : child}) {
        if (ztMemory::getMemory(p) == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztBuffer::%s() %p is not a ztMemory*.", op, p);
            return -1;
        }
    }
    // The code stays -1 until the kind is known, so a refused request never carries a code that
    // could be applied.
    _ztMergeUp rec = {-1, index, container, child, operation == OP_REPLACE ? replacement : NULL};
    int kind = 0;
    bool now = false;
    // The container's class selects the branch and the child's type must then fit. If it does not,
    // kind stays 0 and the request is refused below; no later branch is tried.
    if (ofClass(c, ZT_CLASS_GROUP)) {
        // A group takes only nodes as children.
        if (ofClass(ch, ZT_CLASS_NODE) && (operation != OP_REPLACE || ofClass(r, ZT_CLASS_NODE))) {
            kind = ZT_MERGE_GROUP;
            // A group's change can run now only if this buffer has the container, the child and,
            // for a replace, the new child. If one is elsewhere the record waits.
            now = copyIn(this, container) && copyIn(this, child) &&
                  (operation != OP_REPLACE || copyIn(this, replacement));
        }
    } else if (ofClass(c, ZT_CLASS_GEODE)) {
        if (ofType(ch, ztGeoSet::getClassType()) &&
            (operation != OP_REPLACE || ofType(r, ztGeoSet::getClassType()))) {
            kind = ZT_MERGE_GEODE;
            // Geometry sets are not looked up by id, so only the geode has to be in this buffer.
            // The same goes for the strings of a text.
            now = copyIn(this, container) != NULL;
        }
    } else if (ofClass(c, ZT_CLASS_TEXT)) {
        if (ofType(ch, ztString::getClassType()) &&
            (operation != OP_REPLACE || ofType(r, ztString::getClassType()))) {
            kind = ZT_MERGE_TEXT;
            now = copyIn(this, container) != NULL;
        }
    } else if (ofClass(c, ZT_CLASS_PIPE_WINDOW) && ofClass(ch, ZT_CLASS_CHANNEL)) {
        // Refused here with its own message; zt_applyMergeUpdate excludes this pairing as well.
        if (operation == OP_REPLACE) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBuffer::replace() Channel replacement not yet supported");
            return -1;
        }
        kind = ZT_MERGE_PWIN;
        now = copyIn(this, container) && copyIn(this, child);
    }
    // Setting a child, a group's child that is no node, and a container
    // whose class installed no child operations have nothing that applies
    // them: refused now rather than dropped at the merge.
    if (kind == 0 || operation == OP_SET || mergeOps[kind] == NULL) {
        switch (operation) {
        case OP_INSERT:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBuffer::insert() Don't know how to insert %p(%s) into %p(%s) at %d\n",
                     child, nameOf(ch), container, nameOf(c), index);
            break;
        case OP_REMOVE:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBuffer::remove() Don't know how to remove %p(%s) from %p(%s)\n", child,
                     nameOf(ch), container, nameOf(c));
            break;
        case OP_ADD:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBuffer::add() Don't know how to add %p(%s) to %p(%s)\n", child,
                     nameOf(ch), container, nameOf(c));
            break;
        case OP_REPLACE:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBuffer::replace() Don't know how to replace %p(%s) with %p(%s) on "
                     "%p(%s)\n",
                     child, nameOf(ch), replacement, nameOf(r), container, nameOf(c));
            break;
        case OP_SET:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBuffer::set() Don't know how to set %p(%s) into %p(%s) at %d\n", child,
                     nameOf(ch), container, nameOf(c), index);
            break;
        }
        return -1;
    }
    // Operation and kind share one number: adding a geometry set to a geode gives 300 + 2 = 302,
    // which zt_applyMergeUpdate takes apart again. This holds as long as the kinds stay below 100.
    rec.code = operation + kind;
    if (now) {
        zt_applyMergeUpdate(rec);
        return 0;
    }
    // From here the list holds a reference on a geometry set or string, so the caller may give up
    // its own before the merge.
    appendRecord(mergeUpdateList, rec);
    return 1;
}

int ztBuffer::add(void *container, void *child)
{
    // The check has to come first, since the request is then made on the current buffer itself.
    // This and the four functions below return -1 for a refusal, 0 for a change handled now and 1
    // for one that waits.
    if (!currentBuffer(OP_ADD))
        return -1;
    // The index of 0 is a filler: an add passes only container and child to the operation.
    return _ztCurrentBuffer->zt_addGenericMergeUpdate(OP_ADD, container, 0, child, NULL);
}

int ztBuffer::insert(void *container, int index, void *child)
{
    if (!currentBuffer(OP_INSERT))
        return -1;
    return _ztCurrentBuffer->zt_addGenericMergeUpdate(OP_INSERT, container, index, child, NULL);
}

int ztBuffer::remove(void *container, void *child)
{
    if (!currentBuffer(OP_REMOVE))
        return -1;
    return _ztCurrentBuffer->zt_addGenericMergeUpdate(OP_REMOVE, container, 0, child, NULL);
}

int ztBuffer::replace(void *container, void *oldChild, void *newChild)
{
    if (!currentBuffer(OP_REPLACE))
        return -1;
    // The old child travels as the record's child and the new one as its replacement; swapping
    // them would ask the container to replace a child it does not have.
    return _ztCurrentBuffer->zt_addGenericMergeUpdate(OP_REPLACE, container, 0, oldChild,
                                                      newChild);
}

int ztBuffer::set(void *container, int index, void *child)
{
    if (!currentBuffer(OP_SET))
        return -1;
    // This currently ends in a refusal in every case: the generic request has no way to apply a
    // set and answers -1.
    return _ztCurrentBuffer->zt_addGenericMergeUpdate(OP_SET, container, index, child, NULL);
}

/* ---------------- applying a record ---------------- */

int ztBuffer::zt_applyMergeUpdate(_ztMergeUp &rec)
{
    // A code of 302 gives kind 2 and operation 300. The group's own codes 10 and 11 give an
    // operation of 0 and a kind outside the table, hence the separate test for them.
    const int kind = rec.code % 100;
    const int operation = rec.code - kind;
    const bool group = rec.code == CODE_ADD_CHILD || rec.code == CODE_REMOVE_CHILD;
    const _ztMergeOps *ops =
        group ? mergeOps[ZT_MERGE_GROUP]
              : (kind >= ZT_MERGE_GROUP && kind < ZT_MERGE_NUM_KINDS && operation >= OP_INSERT &&
                 operation <= OP_REPLACE && !(kind == ZT_MERGE_PWIN && operation == OP_REPLACE))
                    ? mergeOps[kind]
                    : NULL;
    if (ops == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                 "ztBuffer::zt_applyMergeUpdate() Unknown update id %d\n", rec.code);
        // Answers 1, as for a finished record, so that applyRecords removes it; a 0 would have it
        // retried, with the same warning, at later merges.
        return 1;
    }
    // The container always, and the children that are updatables, must
    // be held here; the operation runs on this buffer's copies.
    void *container = copyIn(this, rec.object);
    // Nothing has been changed at this point or at the two returns below, so the record can be
    // tried again later as a whole.
    if (container == NULL)
        return 0;
    // Geometry sets and strings are passed on as recorded, while nodes and channels must be
    // exchanged for this buffer's copies.
    const bool updatableChildren = group || kind == ZT_MERGE_GROUP || kind == ZT_MERGE_PWIN;
    void *child = rec.child;
    void *replacement = rec.replacement;
    if (updatableChildren) {
        child = copyIn(this, rec.child);
        if (child == NULL)
            return 0;
        if (operation == OP_REPLACE && (replacement = copyIn(this, rec.replacement)) == NULL)
            return 0;
    }
    if (rec.code == CODE_ADD_CHILD)
        ops->add(container, child);
    else if (rec.code == CODE_REMOVE_CHILD)
        ops->remove(container, child);
    else if (operation == OP_INSERT)
        ops->insert(container, rec.index, child);
    else if (operation == OP_REMOVE)
        ops->remove(container, child);
    else if (operation == OP_ADD)
        ops->add(container, child);
    else
        ops->replace(container, child, replacement);
    // The operation's own answer is not looked at: a change the container refuses also counts as
    // done and is not tried again.
    return 1;
}

/* ---------------- the flat interface ---------------- */

extern "C" void ztMergeBuffer(void) { ztBuffer::merge(); }

// The C functions from here on hand their arguments straight to the static methods and return the
// same -1, 0 or 1.
extern "C" int ztBufferAdd(void *container, void *child)
{
    return ztBuffer::add(container, child);
}

extern "C" int ztBufferInsert(void *container, int index, void *child)
{
    return ztBuffer::insert(container, index, child);
}

extern "C" int ztBufferRemove(void *container, void *child)
{
    return ztBuffer::remove(container, child);
}

extern "C" int ztBufferReplace(void *container, void *oldChild, void *newChild)
{
    return ztBuffer::replace(container, oldChild, newChild);
}

extern "C" int ztBufferSet(void *container, int index, void *child)
{
    return ztBuffer::set(container, index, child);
}

// LOD states: attributes, names and the name table, copies.
#include <ztLODState.h>
#include <ztBuffer.h>
#include <ztInit.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "nodes/xform.h"
#include "runtime/classes.h"
#include "runtime/deletion.h"
#include "runtime/names.h"

#include <string.h>

// Keeps a LOD state's float attributes and its optional name, which goes into a shared table that
// nb_find searches. nb_setAttr records an update code, and zt_applyUpdate takes the matching part
// from the source it is given. Clones share the name string by reference count. A state leaves the
// table before it releases its name, because the name is the key it is removed by. init must set
// classType before setType uses it, so the constructors all go through zt_construct.
ztType *ztLODState::classType = NULL;

namespace {

enum {
    UPDATE_ATTRS = 86,
    UPDATE_NAME = 87,
};

// zt_isActive compares against these same values, so an edit here changes both how a new state
// starts and which states count as active.
const float defaults[ZTLODSTATE_NUM_ATTRS] = {0, 1, 0, 1, 0, 1, 1, 0, 0, 1};

int sameName(void *data, void *value)
{
    const char *name = static_cast<ztLODState *>(value)->nb_getName();
    return name != NULL && strcmp(name, static_cast<const char *>(data)) == 0;
}

const _ztNames names{_ztLODStateNameTable, _ztLODStateNameTableLock, sameName};

} // namespace

void ztLODState::init()
{
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_LOD_STATE);
}

ZT_CLASS_INIT(ZT_CLASS_LOD_STATE, ztLODState::init)

ztLODState::ztLODState() : ztUpdatable(_ztCurrentBuffer) { zt_construct(); }

ztLODState::ztLODState(ztBuffer *buffer) : ztUpdatable(buffer) { zt_construct(); }

ztLODState::ztLODState(const ztLODState *src, ztBuffer *buffer) : ztUpdatable(src, buffer)
{
    // This has to come before the copy: it sets name to NULL, and zt_shareName compares and
    // releases whatever name holds. The 0 makes the clone share the source's string instead of
    // going through nb_setName.
    zt_construct();
    zt_copy(src, 0);
}

void ztLODState::zt_construct()
{
    init();
    setType(classType);
    name = NULL;
    memcpy(attrs, defaults, sizeof attrs);
}

ztLODState::~ztLODState()
{
    zt_removeName();
    ztMemory::unrefDelete(name);
}

int ztLODState::checkDelete()
{
    if (getRef() > 0)
        return 0;
    if (zt_isDeletionQueued())
        return 1;
    // The name goes when the state is queued, not when it is destroyed, so a waiting state is no
    // longer found by it.
    zt_removeName();
    zt::queueDeletion(this);
    return 1;
}

ztUpdatable *ztLODState::zt_bufferClone(ztBuffer *buffer)
{
    return new ((void *)NULL) ztLODState(this, buffer);
}

void ztLODState::zt_applyUpdate(const ztUpdatable *src, int code)
{
    const ztLODState *s = static_cast<const ztLODState *>(src);
    switch (code) {
    case UPDATE_ATTRS:
        memcpy(attrs, s->attrs, sizeof attrs);
        break;
    case UPDATE_NAME:
        zt_shareName(s);
        break;
    default:
        ztUpdatable::zt_applyUpdate(src, code);
    }
}

/* ---------------- attributes ---------------- */

void ztLODState::nb_setAttr(int index, float value)
{
    if (index < 0 || index >= ZTLODSTATE_NUM_ATTRS)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLODStateAttr() Unknown attribute %ld.", (long)index);
    else if (!zt::finiteArgs(this, "nb_setAttr", value))
        return;
    else
        attrs[index] = value;
    zt_addUpdate(UPDATE_ATTRS);
}

float ztLODState::nb_getAttr(int index) const
{
    if (index >= 0 && index < ZTLODSTATE_NUM_ATTRS)
        return attrs[index];
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLODStateAttr() Unknown attribute %ld.", (long)index);
    return -1.0f;
}

int ztLODState::zt_isActive() const
{
    // The negated equality also counts a NaN as a difference.
    for (int i = 0; i < ZTLODSTATE_NUM_ATTRS; i++)
        if (!(attrs[i] == defaults[i]))
            return 1;
    return 0;
}

/* ---------------- names ---------------- */

int ztLODState::zt_getNameKey(const char *s) { return _ztNames::key(s); }

void ztLODState::zt_removeName() { names.remove(name, this); }

int ztLODState::nb_setName(const char *newName)
{
    bool held;
    const int unique = names.rename(name, newName, this, UPDATE_NAME, &held);
    if (held) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNodeName(%s) ???\n", name);
        return -1;
    }
    return unique;
}

ztLODState *ztLODState::nb_find(const char *s)
{
    if (s == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFindNode(): Null name.");
        return NULL;
    }
    return static_cast<ztLODState *>(names.find(s));
}

void ztLODState::zt_shareName(const ztLODState *src)
{
    // Equal pointers, including two NULLs, need no work, and this state's table entry stays.
    if (src->name == name)
        return;
    zt_removeName();
    // The new string gains its reference before the old one loses its own.
    ztMemory::ref(src->name);
    ztMemory::unrefDelete(name);
    name = src->name;
}

void ztLODState::zt_copy(const ztLODState *src, int withName)
{
    if (src == NULL || src == this)
        return;
    if (withName) {
        // A source without a name leaves this state's name as it was.
        if (src->name)
            nb_setName(src->name);
        ztUpdatable::zt_copy(src);
    } else {
        zt_shareName(src);
    }
    memcpy(attrs, src->attrs, sizeof attrs);
}

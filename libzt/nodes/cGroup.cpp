// The flat C interface of groups: each function resolves the group to the
// current buffer's copy and forwards.
#include <ztGroup.h>

#include "runtime/capi.h"

// Edits and queries a group's list of children for C callers. The ordinary calls resolve the group
// first, while the two ztBuffer calls work on the very group they are given. Child pointers are
// type-checked but passed on as given, without being resolved. In the editing calls a refused
// group returns -1 and a refused child 0, so a caller can tell the two apart.
extern "C" ztGroup *ztNewGroup(void) { return new ztGroup(); }

extern "C" ztType *ztGetGroupClassType(void) { return ztGroup::getClassType(); }

extern "C" int ztAddChild(ztGroup *group, ztNode *child)
{
    ZT_RESOLVE(group, ztGroup, -1);
    ZT_CHECK_ARG(child, ztNode, 0);
    return group->nb_addChild(child);
}

extern "C" int ztInsertChild(ztGroup *group, int index, ztNode *child)
{
    ZT_RESOLVE(group, ztGroup, -1);
    ZT_CHECK_ARG(child, ztNode, 0);
    return group->nb_insertChild(index, child);
}

extern "C" int ztRemoveChild(ztGroup *group, ztNode *child)
{
    ZT_RESOLVE(group, ztGroup, -1);
    ZT_CHECK_ARG(child, ztNode, 0);
    return group->nb_removeChild(child);
}

extern "C" int ztReplaceChild(ztGroup *group, ztNode *oldChild, ztNode *newChild)
{
    ZT_RESOLVE(group, ztGroup, -1);
    // Both nodes are checked before the group is touched, so a bad replacement cannot cost the
    // group its old child.
    ZT_CHECK_ARG(oldChild, ztNode, 0);
    ZT_CHECK_ARG(newChild, ztNode, 0);
    return group->nb_replaceChild(oldChild, newChild);
}

// On behalf of the current buffer: the group as given, not resolved.
extern "C" int ztBufferAddChild(ztGroup *group, ztNode *child)
{
    ZT_CHECK_TYPE(group, ztGroup, -1);
    ZT_CHECK_ARG(child, ztNode, 0);
    return group->nb_bufferAddChild(child);
}

extern "C" int ztBufferRemoveChild(ztGroup *group, ztNode *child)
{
    // Checks the type without resolving, as ztBufferAddChild does, so the removal applies to the
    // group passed in.
    ZT_CHECK_TYPE(group, ztGroup, -1);
    ZT_CHECK_ARG(child, ztNode, 0);
    return group->nb_bufferRemoveChild(child);
}

extern "C" ztNode *ztGetChild(const ztGroup *group, int i)
{
    ZT_RESOLVE(group, ztGroup, NULL);
    return group->nb_getChild(i);
}

extern "C" int ztGetNumChildren(const ztGroup *group)
{
    ZT_RESOLVE(group, ztGroup, -1);
    return group->nb_getNumChildren();
}

extern "C" int ztSearchChild(const ztGroup *group, const ztNode *child)
{
    ZT_RESOLVE(group, ztGroup, -1);
    // A refused child gives -1 here, not the 0 of the editing calls.
    ZT_CHECK_ARG(child, ztNode, -1);
    return group->nb_searchChild(child);
}

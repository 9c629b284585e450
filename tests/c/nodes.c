/* Nodes, groups, traversers and paths from C: build a small graph, name
 * and find its nodes, set callbacks, masks, modes and bounds, clone it,
 * and have each function refuse a NULL object. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* Builds a two-level graph and checks its links, names, callbacks, masks, bounds and clones, then
   calls the functions with a NULL object and counts the refusals. The graph carries over from step
   to step: the edits must leave top with mid as its only child, because the bound and clone checks
   depend on that. count keeps NULL reports apart from other warnings, and a failed check returns
   its own code. */
static int nullObjects = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL zt") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

/* Serves as a recognisable address to register and read back; main runs no traversal. */
static int visit(ztTraverser *trav, void *data)
{
    (void)trav;
    (void)data;
    return ZTTRAV_NEXT;
}

int main(void)
{
    ztGroup *top, *mid;
    ztNode *clone;
    ztPath *path;
    ztSphere s, got;
    ztMatrix m;
    ztMatrix4d md;
    ztTravFuncType pre = NULL, post = NULL;
    int data = 0;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);

    top = ztNewGroup();
    mid = ztNewGroup();
    if (top == NULL || mid == NULL || ztGetGroupClassType() == NULL ||
        ztGetNodeClassType() == NULL || ztGetPathClassType() == NULL)
        return 2;
    /* The conditions run left to right and stop at the first failure, so the edits are part of the
       test. Inserting at 0 moves mid from index 0 to 1. */
    if (ztAddChild(top, (ztNode *)mid) != 1 || ztInsertChild(top, 0, (ztNode *)ztNewGroup()) != 1 ||
        ztGetNumChildren(top) != 2 || ztGetChild(top, 1) != (ztNode *)mid ||
        ztSearchChild(top, (ztNode *)mid) != 1 || ztGetNumParents((ztNode *)mid) != 1 ||
        ztGetParent((ztNode *)mid, 0) != top)
        return 3;
    /* The replacement takes index 0 and is then removed, leaving mid alone. The buffered add puts
       another group at index 1, and the buffered remove takes it out again. */
    if (ztReplaceChild(top, ztGetChild(top, 0), (ztNode *)ztNewGroup()) != 1 ||
        ztRemoveChild(top, ztGetChild(top, 0)) != 1 || ztGetNumChildren(top) != 1 ||
        ztBufferAddChild(top, (ztNode *)ztNewGroup()) != 1 ||
        ztBufferRemoveChild(top, ztGetChild(top, 1)) != 1)
        return 4;

    if (ztNodeName((ztNode *)top, "top") != 1 || ztNodeName((ztNode *)mid, "mid") != 1 ||
        strcmp(ztGetNodeName((ztNode *)top), "top") != 0 ||
        ztLookupNode("top/mid", ztGetGroupClassType()) != (ztNode *)mid ||
        ztFindNode((ztNode *)top, "mid", ztGetNodeClassType()) != (ztNode *)mid)
        return 5;

    ztNodeTravFuncs((ztNode *)mid, ZTTRAV_CULL, visit, NULL);
    ztGetNodeTravFuncs((ztNode *)mid, ZTTRAV_CULL, &pre, &post);
    ztNodeTravData((ztNode *)mid, ZTTRAV_CULL, &data);
    ztNodeTravMask((ztNode *)mid, ZTTRAV_DRAW, 0xf0, ZTTRAV_SET_SELF, ZTBITOP_SET);
    ztNodeTravMode((ztNode *)mid, ZTTRAV_CULL, ZTN_CULL_SORT, ZTN_CULL_SORT_CONTAINED);
    ztNodeBufferMode((ztNode *)mid, ZTN_BUFFER_AUTO_CLONE, 0);
    /* The post callback was registered as NULL and must read back as NULL beside the pre callback. */
    if (pre != visit || post != NULL || ztGetNodeTravData((ztNode *)mid, ZTTRAV_CULL) != &data ||
        ztGetNodeTravMask((ztNode *)mid, ZTTRAV_DRAW) != 0xf0 ||
        ztGetNodeTravMode((ztNode *)mid, ZTTRAV_CULL, ZTN_CULL_SORT) != 1 ||
        ztGetNodeBufferMode((ztNode *)mid, ZTN_BUFFER_AUTO_CLONE) != 0)
        return 6;

    s.center.vec[0] = 1.0f;
    s.center.vec[1] = 2.0f;
    s.center.vec[2] = 3.0f;
    s.radius = 4.0f;
    /* mid has no geometry to give it a size, so its sphere is fixed by hand. top computes its own
       bound from this one child and must arrive at the same sphere. */
    ztNodeBSphere((ztNode *)mid, &s, ZTNODE_BOUND_STATIC);
    if (ztGetNodeBSphere((ztNode *)top, &got) != ZTNODE_BOUND_DYNAMIC || got.radius != 4.0f ||
        got.center.vec[2] != 3.0f)
        return 7;

    clone = ztClone((ztNode *)top, 0);
    /* The clone must be a new node with the same number of children, not top itself. */
    if (clone == NULL || clone == (ztNode *)top || ztGetNumChildren((ztGroup *)clone) != 1 ||
        ztBufferClone((ztNode *)top, 0, ztGetCurBuffer()) == NULL)
        return 8;

    path = ztNewPath();
    if (path == NULL)
        return 9;
    /* A path is used through the list functions, hence the cast. */
    ztAdd((ztList *)path, top);
    if (ztGetNum((ztList *)path) != 1)
        return 10;
    qvDelete(path);
    /* Checked before the deliberate refusals, so a warning from ordinary use fails here with its
       own code. */
    if (otherWarnings != 0)
        return 11;

    /* Each function refuses a NULL object. */
    ztAddChild(NULL, (ztNode *)mid);
    ztInsertChild(NULL, 0, NULL);
    ztRemoveChild(NULL, NULL);
    /* Where several arguments are NULL, the total below still allows only one warning for the
       call. */
    ztReplaceChild(NULL, NULL, NULL);
    ztBufferAddChild(NULL, NULL);
    ztBufferRemoveChild(NULL, NULL);
    ztGetChild(NULL, 0);
    ztGetNumChildren(NULL);
    ztSearchChild(NULL, NULL);
    ztNodeTravMask(NULL, 0, 0, 0, 0);
    ztGetNodeTravMask(NULL, 0);
    ztFindNode(NULL, "top", NULL);
    ztNodeName(NULL, "x");
    ztGetNodeName(NULL);
    ztNodeTravFuncs(NULL, 0, NULL, NULL);
    ztGetNodeTravFuncs(NULL, 0, &pre, &post);
    ztNodeTravData(NULL, 0, NULL);
    ztGetNodeTravData(NULL, 0);
    ztNodeTravMode(NULL, 0, 0, 0);
    ztGetNodeTravMode(NULL, 0, 0);
    ztNodeBufferMode(NULL, 0, 0);
    ztGetNodeBufferMode(NULL, 0);
    ztGetParent(NULL, 0);
    ztGetNumParents(NULL);
    ztNodeBSphere(NULL, &s, 0);
    ztGetNodeBSphere(NULL, &got);
    ztClone(NULL, 0);
    ztBufferClone(NULL, 0, NULL);
    ztFlatten(NULL, 0);
    ztGetTravChan(NULL);
    ztGetTravNode(NULL);
    ztGetTravMat(NULL, &m);
    ztGetTravMatD(NULL, &md);
    ztGetTravIndex(NULL);
    ztGetTravPath(NULL);
    /* The block above makes 35 calls with a NULL object, one warning for each; adding or removing
       a call means changing this number. */
    if (nullObjects != 35 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL objects reported, %d other warnings\n", nullObjects,
                otherWarnings);
        return 12;
    }
    return 0;
}

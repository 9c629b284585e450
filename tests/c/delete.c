/* Deletion, merges, update queues and the object utilities from C: build
 * groups in a user buffer and merge them, delete and copy objects, make an
 * update queue, and end with ztExit (status 0). */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

static int warnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity <= ZT_NFY_WARN)
        warnings++;
}

int main(void)
{
    ztGroup *top, *child, *mine;
    ztBuffer *user;
    ztUpdateQueue *queue;
    int local = 0;

    if (ztInit() != 1)
        return 1;
    ztExerciseArena(0, 0);
    if (ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);

    /* A user buffer's group waits for the merge to join the scene. */
    top = ztNewGroup();
    user = ztNewBuffer();
    ztSelectBuffer(user);
    mine = ztNewGroup();
    child = ztNewGroup();
    if (ztBufferAdd(mine, child) != 0 || ztBufferAdd(top, mine) != 1 ||
        ztBufferInsert(top, 0, child) != 1 || ztGetNumChildren(top) != 0)
        return 2;
    ztMergeBuffer();
    ztSelectBuffer(_ztAppBuffer);
    if (ztGetNumChildren(top) != 2 || ztGetChild(top, 0) != (ztNode *)child ||
        ztBufferRemove(top, child) != 0 || ztBufferReplace(top, mine, child) != 0 ||
        ztGetChild(top, 0) != (ztNode *)child)
        return 3;
    if (ztBufferSet(top, 0, mine) != -1 || warnings != 1)
        return 4;

    /* Ids, copies and deletion requests. */
    if (ztGetId(top) < 128 || ztGetId(NULL) != -1 || ztCopy(top, top) != 1 ||
        ztCopy(top, &local) != -1)
        return 5;
    if (ztDelete(child) != 0 || ztDelete(&local) != -1 || ztDelete(NULL) != 0 ||
        ztUnrefDelete(NULL) != 0 || ztAsyncDelete(mine) != 1 || ztAsyncDelete(NULL) != -1)
        return 6;
    /* A group takes the children only it holds along. */
    if (ztRemoveChild(top, (ztNode *)child) != 1 || ztDelete(child) != 0 || ztDelete(top) != 1 ||
        ztDelete(mine) != 1 || ztGetNumChildren(mine) != 0 || ztDelete(child) != 1)
        return 7;
    if (ztDelete(user) != 1 || ztGetCurBuffer() == NULL)
        return 8;

    /* An update queue on its own. */
    if (ztGetUpdateQueueClassType() != NULL)
        return 9;
    queue = ztNewUpdateQueue(2, NULL);
    if (queue == NULL || ztGetUpdateQueueClassType() == NULL ||
        !ztIsExactType(queue, ztGetUpdateQueueClassType()) || ztDelete(queue) != 1)
        return 10;

    ztExit();
    return 11;
}

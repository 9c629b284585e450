/* Objects, user data and lists through the flat interface, from C. */
#include <qv.h>

static int deletes = 0;

static void countDelete(ztObject *obj)
{
    (void)obj;
    deletes++;
}

int main(void)
{
    ztList *list, *data;
    int slot;

    qvInit();
    if (!qvIsInited())
        return 1;

    list = ztNewList(4, 0, NULL);
    ztAdd(list, (void *)list);
    ztInsert(list, 0, NULL);
    if (ztGetNum(list) != 2 || ztGet(list, 1) != (void *)list || ztSearch(list, NULL) != 0)
        return 2;
    if (ztFastRemove(list, NULL) != 0 || ztGetNum(list) != 1)
        return 3;

    /* A list as user data of another, released through a slot callback. */
    slot = ztGetNamedUserDataSlot("from C");
    ztDeleteFuncSlot(slot, countDelete);
    data = ztNewList(4, 1, NULL);
    if (ztUserDataSlot((ztObject *)list, slot, data) != 1 || ztGetRef(data) != 1)
        return 4;
    if (ztGetUserDataSlot((ztObject *)list, slot) != data)
        return 5;
    ztRef(list);
    if (qvUnrefDelete(list) != 1 || deletes != 1 || ztGetRef(data) != 0)
        return 6;
    if (qvDelete(data) != 1)
        return 7;
    return 0;
}

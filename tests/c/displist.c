/* Display lists through the flat interface, from C: record callbacks and
 * control commands, replay, append and reset, and nested lists held. No
 * OpenGL is needed. */
#include <qv.h>

#include <string.h>

static int sum = 0;

static void add(void *data)
{
    int v;
    memcpy(&v, data, sizeof v);
    sum += v;
}

int main(void)
{
    ztDispList *dl, *other;
    int v = 5;

    qvInit();
    dl = ztNewDList(ZTDL_FLAT, 100, NULL);
    other = ztNewDList(ZTDL_FLAT, 100, NULL);
    if (ztGetDListType(dl) != ZTDL_FLAT || ztGetDListSize(dl) != 100)
        return 1;
    if (ztGetDListClassType() == NULL || ztGetDListMode(dl, ZTDL_MODE_COMPILE_GL) != 0)
        return 2;

    ztOpenDList(dl);
    if (ztGetCurDList() != dl)
        return 3;
    ztDListCallback(add, sizeof v, &v);
    if (ztAddDListCmd(ZTDL_END_OF_FRAME) != 2)
        return 4;
    v = 7;
    ztDListCallback(add, sizeof v, &v);
    if (ztCloseDList() != dl || ztGetCurDList() != NULL)
        return 5;

    if (ztDrawDList(dl) != ZTDL_END_OF_FRAME || sum != 5)
        return 6;
    if (ztDrawDList(dl) != ZTDL_END_OF_LIST || sum != 12)
        return 7;

    if (ztAppendDList(other, dl) != 1)
        return 8;
    ztResetDList(dl);
    sum = 0;
    if (ztDrawDList(dl) != ZTDL_END_OF_LIST || sum != 0)
        return 9;
    ztDrawDList(other);
    ztDrawDList(other);
    if (sum != 12)
        return 10;

    /* No list open: the callback runs at once. */
    v = 1;
    ztDListCallback(add, sizeof v, &v);
    if (sum != 13 || ztDrawDList(NULL) != -1)
        return 11;

    /* A list drawn by another cannot be deleted while the other holds it. */
    ztOpenDList(other);
    ztDrawDList(dl);
    ztCloseDList();
    if (qvDelete(dl) != 0 || ztGetRef(dl) != 1)
        return 12;
    ztResetDList(other);
    if (ztGetRef(dl) != 0)
        return 13;
    qvDelete(dl);
    qvDelete(other);
    return 0;
}

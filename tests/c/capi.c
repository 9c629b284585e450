/* The flat C interface compiles as C and links. */
#include <qv.h>

#include <stdio.h>

static int messages = 0;

static void countMessages(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN)
        messages++;
}

int main(void)
{
    int cell = 1;
    ztNotifyHandler(countMessages);
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "from C %d", 1);
    if (messages != 1) {
        fprintf(stderr, "handler not called\n");
        return 1;
    }
    if (test_then_add32(&cell, 2) != 1 || cell != 3)
        return 1;
    if (ztSharedArenaSize(1) != 4096u)
        return 1;
    if (ztInitArenas() != 0 || ztGetSharedArena() != NULL)
        return 1;
    ztFPConfig(1, 1e-4f);
    if (ztGetFPConfig(1) != 1e-4f)
        return 1;
    return 0;
}

// The reports of the list family.
#include <ztNotify.h>
#include <ztSList.h>

extern "C" void _ztListOutOfBounds(void)
{
    ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE, "List grown out of bounds\n");
}

extern "C" void _ztListBadIndex(const char *family, const char *op, int i, int max)
{
    // The sign alone picks the message: -1 is reported as negative, without max, while 12 against
    // a max of 9 is beyond it, a resource matter only for "move".
    if (i < 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s::%s() - index of %d is negative", family, op,
                 i);
    else
        ztNotify(ZT_NFY_WARN, strcmp(op, "move") == 0 ? ZT_NFY_RESOURCE : ZT_NFY_USAGE,
                 "%s::%s() - index of %d is beyond max of %d", family, op, i, max);
}

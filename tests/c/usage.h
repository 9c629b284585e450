/* The usage warnings a C test program counts: install `countUsage` as the
 * notification handler; `warnings` counts the Warning/Usage messages and
 * `last` holds the text of the latest one. */
#ifndef ZT_TESTS_C_USAGE_H
#define ZT_TESTS_C_USAGE_H

#include <ztNotify.h>

#include <stdio.h>

static int warnings = 0;
static char last[256];

static void countUsage(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN && data->errorClass == ZT_NFY_USAGE) {
        warnings++;
        snprintf(last, sizeof last, "%s", data->emsg);
    }
}

#endif

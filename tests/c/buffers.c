/* libzt's flat interface from C: class start-up and buffers, beside
 * libqv's. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

static int warnings = 0;
static char last[256];

static void count(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN && data->errorClass == ZT_NFY_USAGE) {
        warnings++;
        snprintf(last, sizeof last, "%s", data->emsg);
    }
}

static int refused(const char *text)
{
    if (strcmp(last, text) != 0) {
        fprintf(stderr, "expected \"%s\", got \"%s\"\n", text, last);
        return 0;
    }
    return 1;
}

int main(void)
{
    ztBuffer *buffer;
    ztNotifyHandler(count);
    _ztInitClasses();

    if (ztNewBuffer() != NULL || !refused("Cannot create ztBuffer before ztConfig."))
        return 1;
    if (ztGetCurBuffer() != NULL)
        return 2;
    ztBufferScope(NULL, NULL, 1);
    if (!refused("ztBufferScope() NULL ztBuffer*."))
        return 3;
    if (ztGetBufferScope(NULL, NULL) != -1 || !refused("ztGetBufferScope() NULL ztBuffer*."))
        return 4;
    ztSelectBuffer(NULL);
    if (!refused("ztSelectBuffer() NULL ztBuffer*.") || warnings != 4)
        return 5;

    /* What configuration allows. */
    if (ztInit() != 1 || ztConfig() != 1)
        return 9;
    warnings = 0;
    buffer = ztNewBuffer();
    if (buffer == NULL)
        return 6;
    ztSelectBuffer(buffer);
    if (ztGetCurBuffer() != buffer || ztGetBufferScope(buffer, NULL) != 0)
        return 7;
    ztBufferScope(buffer, NULL, 1);
    return warnings == 0 ? 0 : 8;
}

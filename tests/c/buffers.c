/* libzt's flat interface from C: class start-up and buffers, beside
 * libqv's; requests on a geode's sets and a text node's strings, done at
 * once and kept by a user buffer until its merge. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

#include "usage.h"

static int refused(const char *text)
{
    if (strcmp(last, text) != 0) {
        fprintf(stderr, "expected \"%s\", got \"%s\"\n", text, last);
        return 0;
    }
    return 1;
}

/* g holds a then b (b NULL: a alone); the same for t's strings. */
static int holds(ztGeode *g, ztGeoSet *a, ztGeoSet *b)
{
    return ztGetNumGSets(g) == (a != NULL) + (b != NULL) && ztGetGSet(g, 0) == a &&
           (b == NULL || ztGetGSet(g, 1) == b);
}

static int says(ztText *t, ztString *a, ztString *b)
{
    return ztGetNumStrings(t) == (a != NULL) + (b != NULL) && ztGetString(t, 0) == a &&
           (b == NULL || ztGetString(t, 1) == b);
}

int main(void)
{
    ztBuffer *buffer, *app;
    ztGeode *geode;
    ztText *text;
    ztGeoSet *s1, *s2, *s3;
    ztString *t1, *t2, *t3;
    ztNotifyHandler(countUsage);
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
    if (warnings != 0)
        return 8;

    /* In the application buffer the requests are done at once; a user
     * buffer keeps them for its merge. */
    app = _ztAppBuffer;
    ztSelectBuffer(app);
    geode = ztNewGeode();
    text = ztNewText();
    s1 = ztNewGSet(NULL);
    s2 = ztNewGSet(NULL);
    s3 = ztNewGSet(NULL);
    t1 = ztNewString(NULL);
    t2 = ztNewString(NULL);
    t3 = ztNewString(NULL);
    if (ztBufferAdd(geode, s1) != 0 || ztBufferInsert(geode, 0, s2) != 0 ||
        ztBufferAdd(text, t1) != 0 || ztBufferInsert(text, 0, t2) != 0)
        return 10;
    if (!holds(geode, s2, s1) || !says(text, t2, t1))
        return 11;
    ztSelectBuffer(buffer);
    if (ztBufferReplace(geode, s1, s3) != 1 || ztBufferRemove(geode, s2) != 1 ||
        ztBufferReplace(text, t2, t3) != 1 || ztBufferRemove(text, t1) != 1)
        return 12;
    ztSelectBuffer(app);
    if (!holds(geode, s2, s1) || !says(text, t2, t1))
        return 13;
    ztSelectBuffer(buffer);
    ztMergeBuffer();
    ztSelectBuffer(app);
    if (!holds(geode, s3, NULL) || !says(text, t3, NULL))
        return 14;
    /* Setting a child is refused. */
    if (ztBufferSet(geode, 0, s1) != -1 || warnings != 1)
        return 15;
    /* What the containers let go of is the caller's again. */
    qvDelete(s1);
    qvDelete(s2);
    qvDelete(t1);
    qvDelete(t2);
    return 0;
}

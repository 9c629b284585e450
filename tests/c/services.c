/* The clock, the search path, data pools, queues and files, from C. */
#include <qv.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Each group of checks ends the run with its own exit code, and the codes do not follow source
   order: 6 and 7 come before 4 and 5. */
int main(void)
{
    ztDataPool *pool;
    ztQueue *q;
    ztFile *f;
    void *rec;
    char found[ZT_FILEPATH_MAX + 1];
    char path[64];
    char text[] = "qv";
    char back[3] = "";
    int one = 1;

    qvInit();
    /* The clock reads -1.0 until ztInitClock starts it, so the first read has to come before the
       start; || keeps that order. */
    if (ztGetTime() != -1.0 || ztInitClock(2.0) != 0 || ztGetTime() < 2.0)
        return 1;

    /* The first entry has no such directory, so finding tmp needs the search to go on to the
       second entry, the root. */
    ztFilePath("/nonexistent:/");
    if (strcmp(ztGetFilePath(), "/nonexistent:/") != 0 || !ztFindFile("tmp", found, F_OK))
        return 2;

    pool = ztCreateDPool(0, "c");
    rec = ztDPoolAlloc(pool, 16, 3);
    if (rec == NULL || ztDPoolFind(pool, 3) != rec || ztDPoolLock(rec) < 0 ||
        ztDPoolUnlock(rec) < 0 || ztReleaseDPool(pool) != 0)
        return 3;
    /* The record is tested while locked and unlocked before it is freed; id 3 then finds nothing.
       The size 0 given at creation reads back as ZT_DPOOL_MIN_SIZE. */
    if (ztDPoolSpinLock(rec, 10, 0) < 0 || ztDPoolTest(rec) != 1 || ztDPoolUnlock(rec) < 0 ||
        ztDPoolFree(pool, rec) != 1 || ztDPoolFind(pool, 3) != NULL ||
        strcmp(ztGetDPoolName(pool), "c") != 0 || ztGetDPoolSize(pool) != (int)ZT_DPOOL_MIN_SIZE ||
        !ztIsOfType(pool, ztGetDPoolClassType()) || ztAttachDPool("c") != NULL ||
        ztGetDPoolAttachAddr() != (void *)-1)
        return 6;
    ztDPoolAttachAddr(&one);
    if (ztGetDPoolAttachAddr() != (void *)&one)
        return 7;
    qvDelete(pool);

    q = ztNewQueue(4, 4, NULL);
    ztInsertQueueElt(q, &one);
    if (ztGetQueueNum(q) != 1 || ztRemoveQueueElt(q) != &one)
        return 4;
    qvDelete(q);

    snprintf(path, sizeof path, "/tmp/zt-c-services.%d", (int)getpid());
    f = ztCreateFile(path, 0600);
    /* Each call answers 1, not the two bytes moved. The seek returns to the start so the read sees
       what was written, and the zeroed third byte of back ends the string for strcmp. */
    if (f == NULL || ztWriteFile(f, text, 2) != 1 || ztSeekFile(f, 0, SEEK_SET) != 1 ||
        ztReadFile(f, back, 2) != 1 || strcmp(back, "qv") != 0 || ztCloseFile(f) != 1)
        return 5;
    qvDelete(f);
    unlink(path);
    return 0;
}

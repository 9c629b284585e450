// GL object ids and their dirty tracking: every object sent to OpenGL
// takes an id (from 2048, recycled per class) and a change stamp; each
// context records per id the stamp it last sent. Also the allocation of
// GL display-list and texture names.
#include <ztState.h>
#include <ztMemory.h>
#include <ztCycleBuffer.h>
#include <ztArena.h>
#include <ztNotify.h>

#include <GL/gl.h>
#include <string.h>

ZT_EXTERN_C_BEGIN
void *ztTexLock = NULL;
void *ztLightLock = NULL;
void *ztMiscLock = NULL;
void *ztGSetLock = NULL;
void *ztGStateLock = NULL;
void *ztMBufLock = NULL;
ZT_EXTERN_C_END

namespace {

struct FreeId {
    int id;
    ztType *type;
};

// The next fresh id. A plain counter, so that objects made before start-up
// (a program using libqv alone) get ids too; start-up never moves it back.
int nextId = ZT_FIRST_GL_ID;
FreeId *freeList = NULL;
int freeSize = 0;
int numFree = 0;
int maxDirty = 0;
// One byte per id handed out: 1 while the id is on the free list.
unsigned char *freeMark = NULL;
int markSize = 0;
void *stateArena = NULL;
void *indexLock = NULL;

bool makeFreeList()
{
    if (freeList)
        return true;
    freeList = (FreeId *)ztMemory::calloc(256, sizeof(FreeId), stateArena);
    if (freeList == NULL)
        return false;
    freeSize = 256;
    numFree = 0;
    return true;
}

// Grows a per-context table until it covers index idx; new entries 0.
bool growTable(int *&table, int &size, int idx, const char *who)
{
    if (idx < size)
        return true;
    long long n = size > 0 ? size : ZT_DIRTY_TABLE_SIZE;
    while (n <= idx)
        n *= 2;
    if (n * (long long)sizeof(int) > (long long)ZT_MEMORY_MAX_SIZE) {
        ztNotify(ZT_NFY_FATAL, ZT_NFY_SYSERR, "%s: ztRealloc of %lld bytes returned NULL.", who,
                 n * (long long)sizeof(int));
        return false;
    }
    unsigned int bytes = (unsigned int)(n * (long long)sizeof(int));
    int *grown = table ? (int *)ztMemory::realloc(table, bytes)
                       : (int *)ztMemory::calloc((unsigned int)n, sizeof(int), NULL);
    if (grown == NULL) {
        ztNotify(ZT_NFY_FATAL, ZT_NFY_SYSERR, "%s: ztRealloc of %u bytes returned NULL.", who,
                 bytes);
        return false;
    }
    memset(grown + size, 0, (size_t)(n - size) * sizeof(int));
    table = grown;
    size = (int)n;
    return true;
}

// Marks id as free (1) or handed out (0); false when the marks cannot
// grow to cover it.
bool markFree(int id, unsigned char free)
{
    const int idx = id - ZT_FIRST_GL_ID;
    if (idx >= markSize) {
        long long n = markSize > 0 ? markSize : 256;
        while (n <= idx)
            n *= 2;
        unsigned char *grown =
            freeMark ? (unsigned char *)ztMemory::realloc(freeMark, (unsigned int)n)
                     : (unsigned char *)ztMemory::calloc((unsigned int)n, 1, stateArena);
        if (grown == NULL)
            return false;
        memset(grown + markSize, 0, (size_t)(n - markSize));
        freeMark = grown;
        markSize = (int)n;
    }
    freeMark[idx] = free;
    return true;
}

} // namespace

extern "C" void ztInitState(void *arena)
{
    if (arena != NULL) {
        void **words[] = {&NotifyLock,   &indexLock,    &ztTexLock,  &ztLightLock, &ztMiscLock,
                          &ztGSetLock,   &ztGStateLock, &ztRefLock,  &ztCBufLock,  &ztMBufLock};
        for (void **w : words)
            *w = ztMemory::calloc(1, 4, arena);
        if (indexLock == NULL) {
            ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE, "ztInitState: usmalloc failed - no memory\n");
            return;
        }
    }
    stateArena = arena;
    // Ids and the free list of objects made before start-up stay valid.
    makeFreeList();
    if (nextId < ZT_FIRST_GL_ID)
        nextId = ZT_FIRST_GL_ID;
    ztCurGState = NULL;
}

extern "C" int _ztNewId(ztType *type, int *stampOut)
{
    makeFreeList();
    for (int i = 0; i < numFree; i++) {
        if (freeList[i].type != type)
            continue;
        int id = freeList[i].id;
        freeList[i] = freeList[numFree - 1];
        numFree--;
        markFree(id, 0);
        if (stampOut)
            *stampOut = maxDirty + 1;
        return id;
    }
    if (stampOut)
        *stampOut = 1;
    return nextId++;
}

extern "C" void _ztDelId(int id, ztType *type)
{
    // An id never handed out, or given back twice, would be handed out
    // twice.
    if (id < ZT_FIRST_GL_ID || id >= nextId) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ztDelId: bad ztObject index %d\n", id);
        return;
    }
    const int idx = id - ZT_FIRST_GL_ID;
    if (idx < markSize && freeMark[idx]) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ztDelId: ztObject index %d is already free\n",
                 id);
        return;
    }
    if (!makeFreeList())
        return;
    if (numFree == freeSize) {
        int n = freeSize * 2;
        FreeId *grown = (FreeId *)ztMemory::realloc(freeList, (unsigned int)n * sizeof(FreeId));
        if (grown == NULL) {
            ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE,
                     "Unable to grow GL id freelist from %d to %d entries.\n\tTry using "
                     "ztSemaArenaSize() or env ZTSEMASIZE\n\tto increase the semaphore arena "
                     "size (currently %d bytes).",
                     freeSize, n, _ztSemaArenaSize);
            return;
        }
        freeList = grown;
        freeSize = n;
    }
    if (!markFree(id, 1))
        return;
    freeList[numFree].id = id;
    freeList[numFree].type = type;
    numFree++;
}

// An id never handed out: sent, and no table grows for it.
static bool badId(int id, const char *who)
{
    if (id < nextId)
        return false;
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "%s: bad ztObject index %d\n", who, id);
    return true;
}

// 1 (and the stamp recorded in the table) when the table holds an older
// stamp for the id, else 0.
static int dirtCheck(int *&table, int &size, int id, int stamp, const char *who)
{
    if (id < ZT_FIRST_GL_ID || badId(id, who))
        return 1;
    int idx = id - ZT_FIRST_GL_ID;
    if (!growTable(table, size, idx, who))
        return 1;
    if (table[idx] >= stamp)
        return 0;
    table[idx] = stamp;
    if (stamp > maxDirty)
        maxDirty = stamp;
    return 1;
}

static int isDirty(const int *table, int size, int id, int stamp)
{
    if (id < ZT_FIRST_GL_ID)
        return 1;
    int idx = id - ZT_FIRST_GL_ID;
    return idx >= size || table[idx] < stamp;
}

extern "C" int _ztDirtCheck(int id, int stamp)
{
    ztState *st = ztCurState;
    return st == NULL ? 1 : dirtCheck(st->dirtyTable, st->dirtySize, id, stamp, "_ztDirtCheck");
}

extern "C" int _ztIsDirty(int id, int stamp)
{
    const ztState *st = ztCurState;
    return st == NULL ? 1 : isDirty(st->dirtyTable, st->dirtySize, id, stamp);
}

// The stamps of objects that live in the GL name space are kept there, so
// that a context joining a share group takes over what the group's
// contexts have already defined instead of defining it again (a texture
// defined again from its image loses what was loaded into it since).
extern "C" int _ztSharedDirtCheck(int id, int stamp)
{
    _ztGLNameSpace *ns = ztCurGLNames;
    return ns == NULL ? 1
                      : dirtCheck(ns->objDirtyTable, ns->objDirtySize, id, stamp,
                                  "_ztSharedDirtCheck");
}

extern "C" int _ztSharedIsDirty(int id, int stamp)
{
    const _ztGLNameSpace *ns = ztCurGLNames;
    return ns == NULL ? 1 : isDirty(ns->objDirtyTable, ns->objDirtySize, id, stamp);
}

extern "C" int _ztLightDirtCheck(int id)
{
    ztState *st = ztCurState;
    if (st == NULL || id < ZT_FIRST_GL_ID || badId(id, "_ztLightDirtCheck"))
        return 1;
    int idx = id - ZT_FIRST_GL_ID;
    if (!growTable(st->lightDirtyTable, st->lightDirtySize, idx, "_ztLightDirtCheck"))
        return 1;
    if (st->lightDirtyTable[idx] == st->matrixVersion)
        return 0;
    st->lightDirtyTable[idx] = st->matrixVersion;
    return 1;
}

extern "C" unsigned int _ztNewDLName(_ztGLNameSpace *ns)
{
    if (ns == NULL)
        return 0;
    if (ns->lastDLName == 0 || ns->nextDLName > ns->lastDLName) {
        GLuint base = glGenLists(ZT_DL_NAME_BLOCK);
        if (base == 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "_ztNewDLName: couldn't allocate GL display lists.");
            return 0;
        }
        ns->nextDLName = base;
        ns->lastDLName = base + ZT_DL_NAME_BLOCK - 1;
    }
    return ns->nextDLName++;
}

extern "C" unsigned int _ztNewTexName(_ztGLNameSpace *ns)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (ns)
        ns->lastTexName = name;
    return name;
}

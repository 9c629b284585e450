// Multiprocess clip textures: the driver and its copies, its settings
// with the apply mask, masters and slaves, and the apply that pushes the
// changed settings into the clip texture once a frame.
#include <ztMPClipTexture.h>
#include <ztBuffer.h>
#include <ztClipTexture.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztShims.h>

#include "pipe/hooks.h"
#include "runtime/classes.h"
#include "runtime/deletion.h"
#include "libqv/runtime/envread.h"

#include <climits>
#include <stdlib.h>
#include <string.h>

// Holds the settings of a clip texture for several processes and hands them over once a frame. A
// setter stores its value, marks a bit in applyMask and queues an update code; zt_applyUpdate
// replays that code in another buffer's copy and marks the same bit there, so each copy pushes the
// change for itself. nb_apply then sends the marked settings to the clip texture and clears their
// marks. A slave reads shared settings from its master, ignores attempts to set them, and takes
// them over during its own apply, after a semaphore the master posts. Pipes reach the drivers
// through a table of hooks filled in at load time.
ztType *ztMPClipTexture::classType = NULL;

namespace {

// Update codes of the class.
enum {
    // zt_applyUpdate passes a code it doesn't know on to ztUpdatable, so a new code here must not
    // equal one that the base class uses.
    UPD_CLIPTEX = 119,
    UPD_CENTER = 120,
    UPD_BORDER = 121,
    UPD_MASTERS = 122,
    UPD_SLAVES = 123,
    UPD_SYNC = 124,
    UPD_SHARE = 125,
    UPD_OFFSET = 126,
    UPD_LEVELS = 127,
    UPD_RANGE = 128,
    UPD_DTRMODE = 132,
    UPD_MAGFILTER = 135,
    UPD_BIAS = 136,
    UPD_FILES = 137,
    UPD_FADE = 138,
    UPD_LOADTIME = 139,
    UPD_LOADFRAC = 140,
    UPD_CURLOADTIME = 141,
    UPD_BLUR = 142,
    UPD_LIMITS = 143,
};

// The DTR mode a new driver starts with: 7, or _ZTDTRMODE (decimal, 0x
// hexadecimal or 0 octal).
unsigned int initialDTRMode()
{
    // A long long can hold UINT_MAX, the upper bound passed below, so the accepted range fits and
    // the cast on return loses nothing.
    long long mode = 7;
    if (getenv("_ZTDTRMODE"))
        qvEnvInteger("_ZTDTRMODE", 0, 0, UINT_MAX, &mode);
    return (unsigned int)mode;
}

// Checked downcast: NULL for a null pointer, for another type, or while the class has no type yet.
// The loops over slaveIds rely on this to skip entries that yield no driver.
ztMPClipTexture *asMPCT(ztUpdatable *u)
{
    ztType *type = ztMPClipTexture::getClassType();
    return u && type && u->isOfType(type) ? static_cast<ztMPClipTexture *>(u) : NULL;
}

// The length N is deduced from both arguments, so arrays of different lengths don't compile.
template <class T, size_t N>
void copyArray(T (&dst)[N], const T (&src)[N])
{
    for (size_t i = 0; i < N; i++)
        dst[i] = src[i];
}

// Lets callers of the getters pass NULL for a value they don't want.
template <class T>
void put(T *out, T value)
{
    if (out)
        *out = value;
}

// What a pipe asks of the drivers it lists.
void installPipeHooks()
{
    // The hooks take a plain ztUpdatable and go through asMPCT, so an object of another type gives
    // NULL or is ignored instead of being cast wrongly.
    _ztPipeHooks.mpctPipe = [](ztUpdatable *u) -> ztPipe * {
        ztMPClipTexture *m = asMPCT(u);
        return m ? m->nb_getPipe() : NULL;
    };
    _ztPipeHooks.mpctSetPipe = [](ztUpdatable *u, ztPipe *p) {
        if (ztMPClipTexture *m = asMPCT(u))
            m->zt_setPipe(p);
    };
    _ztPipeHooks.mpctSlaves = [](ztUpdatable *u) -> const _ztMPClipTextureList * {
        ztMPClipTexture *m = asMPCT(u);
        return m ? m->zt_getSlaves() : NULL;
    };
    _ztPipeHooks.mpctNewSlave = [](ztUpdatable *u) -> ztUpdatable * {
        ztMPClipTexture *m = asMPCT(u);
        if (m == NULL || m->nb_getClipTexture() == NULL)
            return NULL;
        ztMPClipTexture *slave = new ztMPClipTexture();
        if (slave == NULL)
            return NULL;
        // The clip texture has to be in place before nb_setMaster, which refuses a driver without
        // one. The new clip texture is tied to the master's there.
        slave->nb_setClipTexture(new ztClipTexture());
        slave->nb_setMaster(m);
        return slave;
    };
    // Both output pointers are written without a check and must not be NULL. The getters are used
    // instead of the fields, so a slave that shares the DTR group reports its master's times.
    // Anything that is no driver reports -1 and 0.
    _ztPipeHooks.mpctLoadTimes = [](ztUpdatable *u, float *own, float *fraction) {
        ztMPClipTexture *m = asMPCT(u);
        *own = m ? m->nb_getTexLoadTime() : -1.0f;
        *fraction = m ? m->nb_getTexLoadTimeFrac() : 0.0f;
    };
    _ztPipeHooks.mpctSetCurLoadTime = [](ztUpdatable *u, float t) {
        if (ztMPClipTexture *m = asMPCT(u))
            m->zt_setCurTexLoadTime(t);
    };
    _ztPipeHooks.mpctApply = [](ztUpdatable *u) {
        if (ztMPClipTexture *m = asMPCT(u))
            m->nb_apply();
    };
    _ztPipeHooks.mpctClipTexture = [](ztUpdatable *u) -> ztClipTexture * {
        ztMPClipTexture *m = asMPCT(u);
        return m ? m->nb_getClipTexture() : NULL;
    };
}

} // namespace

// Does its work once; later calls return at the test. construct() calls it as well, so a driver
// made before the class was set up still gets a valid type.
void ztMPClipTexture::init()
{
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_MP_CLIP_TEXTURE);
}

ZT_CLASS_INIT(ZT_CLASS_MP_CLIP_TEXTURE, ztMPClipTexture::init)
QV_AT_LOAD(ztMPClipTexturePipeHooks, installPipeHooks())

/* ---------------- construction and copies ---------------- */

ztMPClipTexture::ztMPClipTexture() : ztUpdatable(_ztCurrentBuffer), masters(1), slaveIds(1)
{
    construct();
}

ztMPClipTexture::ztMPClipTexture(ztBuffer *buffer) : ztUpdatable(buffer), masters(1), slaveIds(1)
{
    construct();
}

// Common start of the constructors. The copy constructor runs it too, before zt_copy, so that the
// pointers zt_copy releases or replaces are NULL and not garbage.
void ztMPClipTexture::construct()
{
    init();
    setType(classType);
    pipe = NULL;
    center[0] = center[1] = center[2] = 0;
    // -1 means unset for the border, the LOD offset and the effective levels: their getters then
    // fall back on the clip texture's value.
    invalidBorder = -1;
    clipTex = NULL;
    virtualLODOffset = -1;
    numEffectiveLevels = -1;
    lodRange[0] = -1000.0f;
    lodRange[1] = 1000.0f;
    // With every bit set, the first nb_apply pushes the full set of settings, whether or not a
    // setter was called.
    applyMask = ~0u;
    slaves = NULL;
    sync = NULL;
    ownsSync = 0;
    shareMask = ZTMPCT_SHARE_ALL;
    dtrMode = initialDTRMode();
    recordName = recordFileName = playName = playFileName = NULL;
    recordFile = playFile = NULL;
    recordEnd = 0;
    recordedBase = curStamp = playBase = -1;
    lodBias[0] = lodBias[1] = lodBias[2] = 32767.0f;
    magFilter = ZTTEX_DEFAULT;
    fadeCount = 5;
    texLoadTime = 6.0f;
    texLoadTimeFrac = 1.0f;
    curTexLoadTime = 6.0f;
    blurMargin = 0.5f;
    lodOffsetLimit[0] = levelsLimit[0] = -1000;
    lodOffsetLimit[1] = levelsLimit[1] = 1000;
    minLODLimit[0] = maxLODLimit[0] = -1000.0f;
    minLODLimit[1] = maxLODLimit[1] = 1000.0f;
    // Pairs of low and high for s, t and r: the even indices 0, 2 and 4 get -1000, the odd ones 1,
    // 3 and 5 get 1000.
    for (int i = 0; i < 6; i++)
        lodBiasLimit[i] = (i & 1) ? 1000.0f : -1000.0f;
}

ztMPClipTexture::ztMPClipTexture(const ztMPClipTexture *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), masters(1), slaveIds(1)
{
    construct();
    zt_copy(src, 0);
}

// Mode 0 comes from the copy constructor, where the base class has already been copied, and takes
// the master and slave ids along. Other modes copy the base here and leave those ids alone. The
// pipe, the slaves list, the open files and ownsSync are not copied, so the copy neither closes
// the source's files nor frees its semaphore.
void ztMPClipTexture::zt_copy(const ztMPClipTexture *src, int mode)
{
    // Copying onto itself must stop here: copyNames frees the old names before it duplicates the
    // source's.
    if (src == NULL || src == this)
        return;
    holdClipTexture(src->clipTex);
    if (mode == 0) {
        masters = src->masters;
        slaveIds = src->slaveIds;
    } else {
        ztUpdatable::zt_copy(src);
    }
    invalidBorder = src->invalidBorder;
    copyArray(center, src->center);
    virtualLODOffset = src->virtualLODOffset;
    numEffectiveLevels = src->numEffectiveLevels;
    copyArray(lodRange, src->lodRange);
    dtrMode = src->dtrMode;
    fadeCount = src->fadeCount;
    texLoadTime = src->texLoadTime;
    texLoadTimeFrac = src->texLoadTimeFrac;
    curTexLoadTime = src->curTexLoadTime;
    blurMargin = src->blurMargin;
    applyMask = src->applyMask;
    magFilter = src->magFilter;
    copyArray(lodBias, src->lodBias);
    sync = src->sync; // the source's cell: it frees it
    shareMask = src->shareMask;
    copyArray(lodOffsetLimit, src->lodOffsetLimit);
    copyArray(levelsLimit, src->levelsLimit);
    copyArray(minLODLimit, src->minLODLimit);
    copyArray(maxLODLimit, src->maxLODLimit);
    copyArray(lodBiasLimit, src->lodBiasLimit);
    // The file names are the copy's own; the files stay with the source.
    copyNames(src);
    recordedBase = src->recordedBase;
    curStamp = src->curStamp;
    playBase = src->playBase;
}

// The order matters: the driver leaves its pipe and its master first, then cuts its slaves' links
// to it, and gives up its references to them only after that.
ztMPClipTexture::~ztMPClipTexture()
{
    if (pipe)
        pipe->nb_removeMPClipTexture(this);
    leaveMaster();
    // Slaves find no master once this one is gone.
    for (int i = 0; i < slaveIds.count; i++)
        if (ztMPClipTexture *s = asMPCT(slaveIds.get(i)))
            s->masters.remove(zt_getztId());
    if (recordFile)
        fclose(recordFile);
    if (playFile)
        fclose(playFile);
    free(recordName);
    free(recordFileName);
    free(playName);
    free(playFileName);
    if (clipTex)
        ztBuffer::unrefDelete(clipTex);
    if (slaves)
        ztBuffer::unrefDelete(slaves);
    // Drops the reference nb_setMaster took for the master. The slaves' master ids are already
    // gone, so a slave destroyed here finds no master in leaveMaster and doesn't shorten slaveIds
    // while this loop walks it.
    for (int i = 0; i < slaveIds.count; i++)
        if (ztMPClipTexture *s = asMPCT(slaveIds.get(i)))
            ztBuffer::unrefDelete(s);
    // Copies made by zt_copy or UPD_SYNC point to the same cell with ownsSync at 0, so the cell is
    // freed once, by the driver that allocated it.
    if (ownsSync)
        free(sync);
}

// A slave being destroyed leaves its master's lists; the master's slave
// list goes with its last slave.
void ztMPClipTexture::leaveMaster()
{
    // The master must be looked up before masters is emptied, because nb_getMaster reads that
    // list.
    ztMPClipTexture *m = nb_getMaster();
    masters.count = 0;
    if (m == NULL)
        return;
    m->slaveIds.orderedRemove(this);
    if (m->slaves == NULL)
        return;
    m->slaves->remove(this);
    if (m->slaves->getNum() == 0) {
        // The field is cleared before the list is released, so the master never holds a pointer to
        // a deleted list. zt_addSlave makes a new list when a slave comes again.
        ztList *list = m->slaves;
        m->slaves = NULL;
        ztBuffer::unrefDelete(list);
    }
}

// Returns 1 when the object is on its way out and 0 while references remain. Deletion is queued,
// not done here, and the second test keeps an object from being queued twice.
int ztMPClipTexture::checkDelete()
{
    if (getRef() > 0)
        return 0;
    if (zt_isDeletionQueued())
        return 1;
    zt::queueDeletion(this);
    return 1;
}

// The copy lives in the shared arena and belongs to the given buffer; it goes through the copy
// constructor and thus through zt_copy in mode 0.
ztUpdatable *ztMPClipTexture::zt_bufferClone(ztBuffer *buffer)
{
    return new (_ztSharedArena) ztMPClipTexture(this, buffer);
}

// Copies the one setting named by the code from the source driver and marks it for this copy's
// next nb_apply. A setting pushed through applyMask needs its bit set here as well as in its
// setter, or this copy would keep the value but never send it on.
void ztMPClipTexture::zt_applyUpdate(const ztUpdatable *srcU, int code)
{
    const ztMPClipTexture *src = static_cast<const ztMPClipTexture *>(srcU);
    switch (code) {
    case UPD_CLIPTEX: holdClipTexture(src->clipTex); break;
    // No mark is needed, since nb_apply sends the center on every call.
    case UPD_CENTER: copyArray(center, src->center); break;
    case UPD_BORDER: invalidBorder = src->invalidBorder; applyMask |= ZTMPCT_INVALID_BORDER; break;
    case UPD_MASTERS: masters = src->masters; break;
    case UPD_SLAVES: slaveIds = src->slaveIds; break;
    case UPD_SYNC: sync = src->sync; break;
    case UPD_SHARE: shareMask = src->shareMask; break;
    case UPD_OFFSET:
        virtualLODOffset = src->virtualLODOffset;
        applyMask |= ZTMPCT_VIRTUAL_LOD_OFFSET;
        break;
    case UPD_LEVELS:
        numEffectiveLevels = src->numEffectiveLevels;
        applyMask |= ZTMPCT_EFFECTIVE_LEVELS;
        break;
    case UPD_RANGE: copyArray(lodRange, src->lodRange); applyMask |= ZTMPCT_LOD_RANGE; break;
    case UPD_DTRMODE: dtrMode = src->dtrMode; applyMask |= ZTMPCT_DTR_MODE; break;
    case UPD_MAGFILTER: magFilter = src->magFilter; applyMask |= ZTMPCT_MAG_FILTER; break;
    case UPD_BIAS: copyArray(lodBias, src->lodBias); applyMask |= ZTMPCT_LOD_BIAS; break;
    case UPD_FILES: copyNames(src); break;
    case UPD_FADE: fadeCount = src->fadeCount; applyMask |= ZTMPCT_DTR_FADE_COUNT; break;
    // The load time and its fraction set no mark because they are never pushed themselves; the
    // clip texture receives curTexLoadTime.
    case UPD_LOADTIME: texLoadTime = src->texLoadTime; break;
    case UPD_LOADFRAC: texLoadTimeFrac = src->texLoadTimeFrac; break;
    case UPD_CURLOADTIME:
        curTexLoadTime = src->curTexLoadTime;
        applyMask |= ZTMPCT_TEX_LOAD_TIME;
        break;
    case UPD_BLUR: blurMargin = src->blurMargin; applyMask |= ZTMPCT_DTR_BLUR_MARGIN; break;
    case UPD_LIMITS:
        copyArray(lodOffsetLimit, src->lodOffsetLimit);
        copyArray(levelsLimit, src->levelsLimit);
        copyArray(minLODLimit, src->minLODLimit);
        copyArray(maxLODLimit, src->maxLODLimit);
        copyArray(lodBiasLimit, src->lodBiasLimit);
        applyMask |= ZTMPCT_LIMITS;
        break;
    default: ztUpdatable::zt_applyUpdate(srcU, code); break;
    }
}

/* ---------------- the clip texture ---------------- */

void ztMPClipTexture::holdClipTexture(ztClipTexture *ct)
{
    if (ct == clipTex)
        return;
    if (ct)
        ct->ref();
    if (clipTex)
        ztBuffer::unrefDelete(clipTex);
    clipTex = ct;
}

// The source must be another driver, as the old names are freed first. A NULL name stays NULL.
void ztMPClipTexture::copyNames(const ztMPClipTexture *src)
{
    free(recordName);
    free(playName);
    recordName = src->recordName ? strdup(src->recordName) : NULL;
    playName = src->playName ? strdup(src->playName) : NULL;
}

// Takes over the clip texture's present values, so that the first apply doesn't overwrite them
// with this driver's defaults. The LOD offset and the effective levels are taken only while still
// -1, which keeps values the application set earlier; border, range, bias and filter are replaced
// in any case.
void ztMPClipTexture::nb_setClipTexture(ztClipTexture *ct)
{
    if (ct == clipTex)
        return;
    holdClipTexture(ct);
    if (ct) {
        if (virtualLODOffset == -1)
            virtualLODOffset = ct->getVirtualLODOffset();
        if (numEffectiveLevels == -1)
            numEffectiveLevels = ct->getNumEffectiveLevels();
        invalidBorder = ct->getInvalidBorder();
        ct->getLODRange(&lodRange[0], &lodRange[1]);
        ct->getLODBias(&lodBias[0], &lodBias[1], &lodBias[2]);
        const int filter = ct->getFilter(ZTTEX_MAGFILTER);
        magFilter = filter == ZTTEX_DEFAULT ? 0x4000 : filter;
    }
    zt_addUpdate(UPD_CLIPTEX);
}

/* ---------------- settings ---------------- */

const ztMPClipTexture *ztMPClipTexture::sharer(unsigned int bit) const
{
    return (shareMask & bit) ? nb_getMaster() : NULL;
}

// Marks the setting for this copy's apply and queues the code that carries it to the others. A bit
// of 0 queues the update without a mark, as the center does.
void ztMPClipTexture::changed(int code, unsigned int bit)
{
    applyMask |= bit;
    zt_addUpdate(code);
}

void ztMPClipTexture::nb_setCenter(int s, int t, int r)
{
    if (sharer(ZTMPCT_SHARE_CENTER))
        return;
    center[0] = s;
    center[1] = t;
    center[2] = r;
    changed(UPD_CENTER, 0);
}

void ztMPClipTexture::nb_getCenter(int *s, int *t, int *r) const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_CENTER);
    const int *c = (m ? m : this)->center;
    put(s, c[0]);
    put(t, c[1]);
    put(r, c[2]);
}

// The border belongs to the LOD bias share group, here and in takeFromMaster; it has no share bit
// of its own.
void ztMPClipTexture::nb_setInvalidBorder(int border)
{
    if (sharer(ZTMPCT_SHARE_LOD_BIAS))
        return;
    invalidBorder = border;
    changed(UPD_BORDER, ZTMPCT_INVALID_BORDER);
}

// The three settings that fall back on a clip texture's own value while
// unset (-1) here.
namespace {
// Without a master, an unset value comes from the driver's own clip texture. With one, the slave's
// own value only picks the source: at -1, with both clip textures present, the master's clip
// texture answers; otherwise the master's field does. So a slave holding 3 under a master holding
// 5 returns 5.
template <class Own, class FromClip>
int withFallback(const ztMPClipTexture *self, const ztMPClipTexture *master, Own own,
                 FromClip fromClip)
{
    const int mine = own(self);
    if (master == NULL)
        return mine == -1 && self->nb_getClipTexture() ? fromClip(self->nb_getClipTexture())
                                                        : mine;
    if (mine == -1 && self->nb_getClipTexture() && master->nb_getClipTexture())
        return fromClip(master->nb_getClipTexture());
    return own(master);
}
} // namespace

int ztMPClipTexture::nb_getInvalidBorder() const
{
    return withFallback(
        this, sharer(ZTMPCT_SHARE_LOD_BIAS),
        [](const ztMPClipTexture *m) { return m->invalidBorder; },
        [](const ztClipTexture *ct) { return ct->getInvalidBorder(); });
}

void ztMPClipTexture::nb_setVirtualLODOffset(int offset)
{
    if (sharer(ZTMPCT_SHARE_LEVELS))
        return;
    virtualLODOffset = offset;
    changed(UPD_OFFSET, ZTMPCT_VIRTUAL_LOD_OFFSET);
}

int ztMPClipTexture::nb_getVirtualLODOffset() const
{
    return withFallback(
        this, sharer(ZTMPCT_SHARE_LEVELS),
        [](const ztMPClipTexture *m) { return m->virtualLODOffset; },
        [](const ztClipTexture *ct) { return ct->getVirtualLODOffset(); });
}

void ztMPClipTexture::nb_setNumEffectiveLevels(int levels)
{
    if (sharer(ZTMPCT_SHARE_LEVELS))
        return;
    numEffectiveLevels = levels;
    changed(UPD_LEVELS, ZTMPCT_EFFECTIVE_LEVELS);
}

int ztMPClipTexture::nb_getNumEffectiveLevels() const
{
    return withFallback(
        this, sharer(ZTMPCT_SHARE_LEVELS),
        [](const ztMPClipTexture *m) { return m->numEffectiveLevels; },
        [](const ztClipTexture *ct) { return ct->getNumEffectiveLevels(); });
}

void ztMPClipTexture::nb_setLODRange(float min, float max)
{
    if (sharer(ZTMPCT_SHARE_LOD_RANGE))
        return;
    lodRange[0] = min;
    lodRange[1] = max;
    changed(UPD_RANGE, ZTMPCT_LOD_RANGE);
}

void ztMPClipTexture::nb_getLODRange(float *min, float *max) const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_LOD_RANGE);
    const float *r = (m ? m : this)->lodRange;
    put(min, r[0]);
    put(max, r[1]);
}

void ztMPClipTexture::nb_setLODBias(float s, float t, float r)
{
    if (sharer(ZTMPCT_SHARE_LOD_BIAS))
        return;
    lodBias[0] = s;
    lodBias[1] = t;
    lodBias[2] = r;
    changed(UPD_BIAS, ZTMPCT_LOD_BIAS);
}

void ztMPClipTexture::nb_getLODBias(float *s, float *t, float *r) const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_LOD_BIAS);
    const float *b = (m ? m : this)->lodBias;
    put(s, b[0]);
    put(t, b[1]);
    put(r, b[2]);
}

// The notice comes before the share test, so a slave whose call is then ignored still prints it.
// Bit 8 only triggers the notice; the mode is stored with it.
void ztMPClipTexture::nb_setDTRMode(unsigned int mode)
{
    if (mode & 8)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ZT_DTR_TEXSIZE is an obsolete DTR mode. Please don't use it in your "
                 "application.");
    if (sharer(ZTMPCT_SHARE_DTR))
        return;
    dtrMode = mode;
    changed(UPD_DTRMODE, ZTMPCT_DTR_MODE);
}

unsigned int ztMPClipTexture::nb_getDTRMode() const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_DTR);
    return (m ? m : this)->dtrMode;
}

// An unchanged value returns early, so calling this each frame with the same count queues no
// updates and causes no push.
void ztMPClipTexture::nb_setDTRFadeCount(int count)
{
    if (sharer(ZTMPCT_SHARE_DTR) || count == fadeCount)
        return;
    fadeCount = count;
    changed(UPD_FADE, ZTMPCT_DTR_FADE_COUNT);
}

int ztMPClipTexture::nb_getDTRFadeCount() const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_DTR);
    return (m ? m : this)->fadeCount;
}

void ztMPClipTexture::nb_setDTRBlurMargin(float margin)
{
    if (sharer(ZTMPCT_SHARE_DTR) || margin == blurMargin)
        return;
    blurMargin = margin;
    changed(UPD_BLUR, ZTMPCT_DTR_BLUR_MARGIN);
}

float ztMPClipTexture::nb_getDTRBlurMargin() const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_DTR);
    return (m ? m : this)->blurMargin;
}

// A time of zero or more also becomes the current load time at once. A negative one leaves the
// current time as it is and tells the pipe that its load times are out of date; without a pipe it
// is only stored.
void ztMPClipTexture::nb_setTexLoadTime(float t)
{
    if (sharer(ZTMPCT_SHARE_DTR) || t == texLoadTime)
        return;
    texLoadTime = t;
    if (t >= 0.0f)
        zt_setCurTexLoadTime(t);
    else if (pipe)
        pipe->zt_dirtyTexLoadTimes();
    zt_addUpdate(UPD_LOADTIME);
}

float ztMPClipTexture::nb_getTexLoadTime() const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_DTR);
    return (m ? m : this)->texLoadTime;
}

void ztMPClipTexture::nb_setTexLoadTimeFrac(float f)
{
    if (sharer(ZTMPCT_SHARE_DTR) || f == texLoadTimeFrac)
        return;
    texLoadTimeFrac = f;
    if (pipe)
        pipe->zt_dirtyTexLoadTimes();
    zt_addUpdate(UPD_LOADFRAC);
}

float ztMPClipTexture::nb_getTexLoadTimeFrac() const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_DTR);
    return (m ? m : this)->texLoadTimeFrac;
}

// Ignored on a slave that shares the DTR group, which gets this time from its master in
// takeFromMaster.
void ztMPClipTexture::zt_setCurTexLoadTime(float t)
{
    if (sharer(ZTMPCT_SHARE_DTR) || t == curTexLoadTime)
        return;
    curTexLoadTime = t;
    changed(UPD_CURLOADTIME, ZTMPCT_TEX_LOAD_TIME);
}

float ztMPClipTexture::nb_getCurTexLoadTime() const
{
    const ztMPClipTexture *m = sharer(ZTMPCT_SHARE_DTR);
    return (m ? m : this)->curTexLoadTime;
}

// The filter is in no share group, so a slave sets and keeps its own.
void ztMPClipTexture::nb_setMagFilter(int filter)
{
    magFilter = filter;
    changed(UPD_MAGFILTER, ZTMPCT_MAG_FILTER);
}

// Getters and setters follow the new mask at once. When a bit is cleared, the slave goes on with
// the values it last took from its master and accepts its own settings again.
void ztMPClipTexture::nb_setShareMask(unsigned int mask)
{
    shareMask = mask;
    zt_addUpdate(UPD_SHARE);
}

// The five limit setters share one update code and one mark, so changing one pair sends all the
// limits again. Limits are not shared with a master.
void ztMPClipTexture::nb_setLODOffsetLimit(int low, int high)
{
    lodOffsetLimit[0] = low;
    lodOffsetLimit[1] = high;
    changed(UPD_LIMITS, ZTMPCT_LIMITS);
}

void ztMPClipTexture::nb_getLODOffsetLimit(int *low, int *high) const
{
    put(low, lodOffsetLimit[0]);
    put(high, lodOffsetLimit[1]);
}

void ztMPClipTexture::nb_setNumEffectiveLevelsLimit(int low, int high)
{
    levelsLimit[0] = low;
    levelsLimit[1] = high;
    changed(UPD_LIMITS, ZTMPCT_LIMITS);
}

void ztMPClipTexture::nb_getNumEffectiveLevelsLimit(int *low, int *high) const
{
    put(low, levelsLimit[0]);
    put(high, levelsLimit[1]);
}

void ztMPClipTexture::nb_setMinLODLimit(float low, float high)
{
    minLODLimit[0] = low;
    minLODLimit[1] = high;
    changed(UPD_LIMITS, ZTMPCT_LIMITS);
}

void ztMPClipTexture::nb_getMinLODLimit(float *low, float *high) const
{
    put(low, minLODLimit[0]);
    put(high, minLODLimit[1]);
}

void ztMPClipTexture::nb_setMaxLODLimit(float low, float high)
{
    maxLODLimit[0] = low;
    maxLODLimit[1] = high;
    changed(UPD_LIMITS, ZTMPCT_LIMITS);
}

void ztMPClipTexture::nb_getMaxLODLimit(float *low, float *high) const
{
    put(low, maxLODLimit[0]);
    put(high, maxLODLimit[1]);
}

void ztMPClipTexture::nb_setLODBiasLimit(float sLow, float sHigh, float tLow, float tHigh,
                                         float rLow, float rHigh)
{
    const float v[6] = {sLow, sHigh, tLow, tHigh, rLow, rHigh};
    for (int i = 0; i < 6; i++)
        lodBiasLimit[i] = v[i];
    changed(UPD_LIMITS, ZTMPCT_LIMITS);
}

void ztMPClipTexture::nb_getLODBiasLimit(float *sLow, float *sHigh, float *tLow, float *tHigh,
                                         float *rLow, float *rHigh) const
{
    float *out[6] = {sLow, sHigh, tLow, tHigh, rLow, rHigh};
    for (int i = 0; i < 6; i++)
        put(out[i], lodBiasLimit[i]);
}

/* ---------------- master and slaves ---------------- */

ztMPClipTexture *ztMPClipTexture::nb_getMaster() const
{
    return masters.count > 0 ? asMPCT(masters.get(0)) : NULL;
}

// Makes this driver a slave, or warns and changes nothing. NULL is refused too, so this call can't
// detach a slave. The tests for a slave as master and a master as slave keep the tree one level
// deep, which sharer and nb_apply depend on.
void ztMPClipTexture::nb_setMaster(ztMPClipTexture *master)
{
    if (master == NULL || clipTex == NULL || master->clipTex == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztMPClipTextures must have ztClipTextures before they can be made slaves");
        return;
    }
    if (master == this) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't make a ztMPClipTexture its own master\n");
        return;
    }
    if (master->nb_getMaster() != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't use a slave ztMPClipTexture as a master\n");
        return;
    }
    if (slaveIds.count > 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't use a master ztMPClipTexture as a slave\n");
        return;
    }
    if (nb_getMaster() != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Can't give a ztMPClipTexture a second master\n");
        return;
    }
    // The clip textures are tied first: a clip texture that refuses its
    // master leaves both drivers as they were.
    clipTex->setMaster(master->clipTex);
    if (clipTex->getMaster() != master->clipTex) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztMPClipTexture::setMaster(): the ztClipTexture refused its master; no master "
                 "set\n");
        return;
    }
    // Clears an entry that no longer yields a driver; nb_getMaster looks at entry 0 only and would
    // otherwise miss the new master.
    masters.count = 0;
    masters.append(master);
    master->zt_addSlave(this);
    ref(); // held for the master
    // A slave whose earlier master is gone keeps its cell and uses it again. A new cell starts at
    // zero, with no post waiting. Its update is queued ahead of UPD_MASTERS, so a copy that
    // replays them in order has the cell before it has a master to wait for.
    if (sync == NULL) {
        sync = static_cast<int *>(calloc(1, sizeof(int)));
        ownsSync = 1;
        zt_addUpdate(UPD_SYNC);
    }
    zt_addUpdate(UPD_MASTERS);
}

// Keeps two lists in step: slaveIds travels to the other copies with UPD_SLAVES, while slaves
// holds plain pointers for the pipe's hook and stays with this copy. leaveMaster takes a slave out
// of both.
void ztMPClipTexture::zt_addSlave(ztMPClipTexture *slave)
{
    slaveIds.append(slave);
    if (slaves == NULL) {
        slaves = new (getArena()) ztList((int)sizeof(void *), 1);
        slaves->ref();
    }
    slaves->add(slave);
    zt_addUpdate(UPD_SLAVES);
}

/* ---------------- applying ---------------- */

// The share groups of the master, into this slave: a changed value marks
// its setting.
void ztMPClipTexture::takeFromMaster(const ztMPClipTexture *m)
{
    // Only a difference sets a mark. If the master goes from DTR mode 7 to 3, the slave takes 3
    // and pushes it once; in the next frame both hold 3 and nothing is sent.
    auto take = [this](auto &mine, const auto &theirs, unsigned int bit) {
        if (mine != theirs) {
            mine = theirs;
            applyMask |= bit;
        }
    };
    // Copied without a comparison or a mark, because nb_apply sends the center in every call.
    if (shareMask & ZTMPCT_SHARE_CENTER)
        copyArray(center, m->center);
    if (shareMask & ZTMPCT_SHARE_DTR) {
        take(dtrMode, m->dtrMode, ZTMPCT_DTR_MODE);
        take(curTexLoadTime, m->curTexLoadTime, ZTMPCT_TEX_LOAD_TIME);
        take(fadeCount, m->fadeCount, ZTMPCT_DTR_FADE_COUNT);
        take(blurMargin, m->blurMargin, ZTMPCT_DTR_BLUR_MARGIN);
    }
    if (shareMask & ZTMPCT_SHARE_LOD_BIAS) {
        if (lodBias[0] != m->lodBias[0] || lodBias[1] != m->lodBias[1] ||
            lodBias[2] != m->lodBias[2]) {
            copyArray(lodBias, m->lodBias);
            applyMask |= ZTMPCT_LOD_BIAS;
        }
        take(invalidBorder, m->invalidBorder, ZTMPCT_INVALID_BORDER);
    }
    if ((shareMask & ZTMPCT_SHARE_LOD_RANGE) &&
        (lodRange[0] != m->lodRange[0] || lodRange[1] != m->lodRange[1])) {
        copyArray(lodRange, m->lodRange);
        applyMask |= ZTMPCT_LOD_RANGE;
    }
    if (shareMask & ZTMPCT_SHARE_LEVELS) {
        take(numEffectiveLevels, m->numEffectiveLevels, ZTMPCT_EFFECTIVE_LEVELS);
        take(virtualLODOffset, m->virtualLODOffset, ZTMPCT_VIRTUAL_LOD_OFFSET);
    }
}

// The marked settings into the clip texture, in the clip texture's
// order, each mark cleared after its call.
void ztMPClipTexture::pushSettings()
{
    // The clip texture must not be NULL; nb_apply has checked that. Filter, limits and center are
    // not in the table, as nb_apply sends those itself.
    ztClipTexture *ct = clipTex;
    const struct {
        unsigned int bit;
        void (*push)(ztMPClipTexture *, ztClipTexture *);
    } order[] = {
        {ZTMPCT_DTR_MODE,
         [](ztMPClipTexture *m, ztClipTexture *c) { c->setDTRMode((int)m->dtrMode); }},
        {ZTMPCT_DTR_FADE_COUNT,
         [](ztMPClipTexture *m, ztClipTexture *c) { c->setDTRFadeCount(m->fadeCount); }},
        {ZTMPCT_TEX_LOAD_TIME,
         [](ztMPClipTexture *m, ztClipTexture *c) { c->setTexLoadTime(m->curTexLoadTime); }},
        {ZTMPCT_DTR_BLUR_MARGIN,
         [](ztMPClipTexture *m, ztClipTexture *c) { c->setDTRBlurMargin(m->blurMargin); }},
        {ZTMPCT_INVALID_BORDER,
         [](ztMPClipTexture *m, ztClipTexture *c) { c->setInvalidBorder(m->invalidBorder); }},
        {ZTMPCT_VIRTUAL_LOD_OFFSET,
         [](ztMPClipTexture *m, ztClipTexture *c) { c->setVirtualLODOffset(m->virtualLODOffset); }},
        {ZTMPCT_EFFECTIVE_LEVELS,
         [](ztMPClipTexture *m, ztClipTexture *c) {
             c->setNumEffectiveLevels(m->numEffectiveLevels);
         }},
        {ZTMPCT_LOD_BIAS,
         [](ztMPClipTexture *m, ztClipTexture *c) {
             c->setLODBias(m->lodBias[0], m->lodBias[1], m->lodBias[2]);
         }},
        {ZTMPCT_LOD_RANGE,
         [](ztMPClipTexture *m, ztClipTexture *c) {
             c->setLODRange(m->lodRange[0], m->lodRange[1]);
         }},
    };
    for (const auto &step : order) {
        if (applyMask & step.bit) {
            step.push(this, ct);
            applyMask &= ~step.bit;
        }
    }
}

// Runs one frame's apply. Playing and recording come before the test for a clip texture, so they
// happen for a driver without one too. A slave must take its master's values before pushSettings,
// or their marks would wait until the next frame.
void ztMPClipTexture::nb_apply()
{
    read_from_play_file();
    write_to_record_file();
    ztClipTexture *ct = clipTex;
    if (ct == NULL)
        return;
    if (applyMask & ZTMPCT_MAG_FILTER) {
        ct->setFilter(ZTTEX_MAGFILTER, magFilter);
        applyMask &= ~ZTMPCT_MAG_FILTER;
    }
    if (applyMask & ZTMPCT_LIMITS) {
        ct->setLODOffsetLimit(lodOffsetLimit[0], lodOffsetLimit[1]);
        ct->setNumEffectiveLevelsLimit(levelsLimit[0], levelsLimit[1]);
        ct->setMinLODLimit(minLODLimit[0], minLODLimit[1]);
        ct->setMaxLODLimit(maxLODLimit[0], maxLODLimit[1]);
        ct->setLODBiasLimit(lodBiasLimit[0], lodBiasLimit[1], lodBiasLimit[2], lodBiasLimit[3],
                            lodBiasLimit[4], lodBiasLimit[5]);
        applyMask &= ~ZTMPCT_LIMITS;
    }
    if (const ztMPClipTexture *m = nb_getMaster()) {
        // Pairs with the usvsema in the master's apply, which comes after the master has pushed
        // its own settings. The master's fields are read only after this, so the slave works with
        // the values of the same frame.
        uspsema(sync);
        takeFromMaster(m);
    }
    pushSettings();
    ct->setCenter(center[0], center[1], center[2]);
    // A master splits the apply in two and posts each slave's semaphore between the halves, so
    // slaves can go on before the master's applyTexReg. A driver without slaves has nobody to
    // release and applies in one call.
    if (slaveIds.count > 0) {
        ct->applyMemReg();
        for (int i = 0; i < slaveIds.count; i++)
            if (ztMPClipTexture *s = asMPCT(slaveIds.get(i)))
                usvsema(s->sync);
        ct->applyTexReg();
    } else {
        ct->apply();
    }
}

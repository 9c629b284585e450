// Clip textures: the object itself (parameters, levels, masters and
// slaves, copy, print, destruction). The per-frame region updates and
// DTR are in clipupdate.cpp, the fitting to texture memory and the
// formatting of the pyramid in clipformat.cpp.
#include <ztClipTexture.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/cliptex.h"
#include "texture/texdraw.h"
#include "texture/texstate.h"
#include "texture/triples.h"

#include <GL/gl.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

using qvTex::get3;
using qvTex::set3;
using namespace qvClip;

// Keeps the state of a clip texture: its parameters, the image caches and tiles that form its
// levels, and its ties to a master or to slaves. Setters mostly just store values; a new center or
// an invalidation is noted in `dirty` and takes effect in clean(). All levels enter through
// storeLevel and leave through releaseLevel, which keep references, the bits of sharedCaches and
// the caches' link to applyTex in step. A slave draws through its master's applyTex, so code that
// drops levels has to run before applyTex or sharedCaches changes.
ztType *ztClipTexture::classType = NULL;

extern "C" {
ZTDLLEXPORT int _ztClipTexDTRApplyCount = 1;
ZTDLLEXPORT int _ztDTRrecording = 1;
ZTDLLEXPORT int _ztDTRrecordN = 0;
ZTDLLEXPORT _ztDTRRecord _ztDTRrecord[ZT_DTR_RECORD_MAX];
}

void ztClipTexture::init()
{
    if (classType != NULL)
        return;
    ztTexture::init();
    classType = _qvClassType(QV_CLASS_CLIP_TEXTURE);
}

QV_CLASS_INIT(QV_CLASS_CLIP_TEXTURE, ztClipTexture::init)

namespace {

const float kUnsetF = ZTTEX_DEFAULT_FLOAT;

// The DTR mode new clip textures take: _ZTDTRMODE (any base prefix), else
// every bit but the obsolete one.
int defaultDTRMode()
{
    long long mode = 0;
    // The range is that of an unsigned 32-bit mask, so a value with the top bit set is accepted
    // and stored in the int bit for bit: 0xffffffff becomes -1.
    if (qvEnvInteger("_ZTDTRMODE", 0, 0, 0xffffffffLL, &mode))
        return (int)(unsigned int)mode;
    return ZT_DTR_LOADTIME | ZT_DTR_RESIDENT | ZT_DTR_SORTREADS;
}

// _ZTCLIPTEX_DTR_APPLY_COUNT, read by the first clip texture made.
void readApplyCount()
{
    // Only the first call looks at the environment, so a value the application stores in
    // _ztClipTexDTRApplyCount after its first clip texture is not overwritten by later ones.
    static bool read = false;
    if (read)
        return;
    read = true;
    long long n = 0;
    if (qvEnvInteger("_ZTCLIPTEX_DTR_APPLY_COUNT", 10, INT_MIN, INT_MAX, &n)) {
        _ztClipTexDTRApplyCount = (int)n;
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "_ZTCLIPTEX_DTR_APPLY_COUNT set to %d",
                 _ztClipTexDTRApplyCount);
    }
}

void phaseWarning(int level)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Attempt to set phase of invalid level - %d", level);
}

} // namespace

// ---------------------------------------------------------------- creation

ztClipTexture::ztClipTexture()
{
    // Sets the class up on demand when the base classes are ready but this one is not, since
    // setType needs classType.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    readApplyCount();
    // The center asked for, not the one in force. If it is never set, the first clean() turns
    // these -1 values into a current center of (0, 0, 0).
    set3(center, -1, -1, -1);
    set3(curCenter, 512, 512, 0);
    set3(offset, 0, 0, 0);
    set3(virtSize, 32768, 32768, 1);
    invalidBorder = 8;
    clipSize = 1024;
    numClipped = 0;
    virtLODOffset = 0;
    numEffLevels = 16;
    // Negative means not set: getNumAllocatedLevels then answers the number of levels in the list.
    numAllocLevels = -1;
    // Every bit set, so the first clean() marks all levels invalid and computes the current center
    // even if no setter was called.
    dirty = ~0u;
    // The s and t shifts run 0, 4, 12, 28 and so on from level 0. From level 30 the value would no
    // longer fit an int, so it is computed as long long and held at INT_MAX.
    for (int l = 0; l < ZTCT_MAX_LEVELS; l++) {
        // (1 << (l + 2)) - 4, held in an int.
        const long long shift = (1LL << (l + 2)) - 4;
        phaseShift[l][0] = phaseShift[l][1] = shift > INT_MAX ? INT_MAX : (int)shift;
        phaseShift[l][2] = 0;
        phaseMargin[l] = l == 0 ? 0 : 8;
    }
    invalidLevels = 0;
    master = NULL;
    slaves = NULL;
    dtrMode = defaultDTRMode();
    minDTRLOD = -1000.0f;
    lodRange[0] = -1000.0f;
    lodRange[1] = 1000.0f;
    texLoadTime = 6.0f;
    blurMargin = 0.5f;
    levelFloor = 0;
    minClipRatio = 0.5f;
    fadeStep = 0.2f;
    lodOffsetLimit[0] = effLevelsLimit[0] = -1000;
    lodOffsetLimit[1] = effLevelsLimit[1] = 1000;
    minLODLimit[0] = maxLODLimit[0] = -1000.0f;
    minLODLimit[1] = maxLODLimit[1] = 1000.0f;
    for (int i = 0; i < 6; i++)
        lodBiasLimit[i] = (i & 1) ? 1000.0f : -1000.0f;
    invalToggle = 0;
    invalLoads = NULL;
    lodBias[0] = lodBias[1] = lodBias[2] = 0.0f;
    // -1 lets isVirtual() work out its answer; another value is returned as it is.
    virtualOverride = -1;
    // A clip texture without a master loads into itself. No reference is taken, as an object
    // holding one on itself could not be released.
    applyTex = this;
    sharedCaches = 0;
    unfit = 0;
    // Comes after minClipRatio and virtSize because it reads both: here minClipSize becomes 512
    // and numClipped 5, for the levels of size 32768, 16384, 8192, 4096 and 2048.
    setClipSize(1024);

    // The texture part: the clip-map filter, clamped wraps, subloads.
    minFilter = ZTTEX_CLIPMAP_FILTER;
    glMinFilter = ZTTEX_GL_CLIPMAP_FILTER;
    wrap = wrapS = wrapT = wrapR = GL_CLAMP;
    modeFlags |= ZTTEX_MODE_SUBLOAD;
}

ztClipTexture::~ztClipTexture()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "ztClipTexture::~ztClipTexture called");
    // Slaves go first; one still held elsewhere is cut loose (a clip
    // texture of its own, with its levels but without a destination).
    if (slaves != NULL) {
        // Each slave is out of the list and has its master cleared before its reference is
        // released, so a slave destroyed here does not reach back into this object. The reference
        // given back is the one setMaster took.
        for (int i = slaves->getNum() - 1; i >= 0; i--) {
            ztClipTexture *s = (ztClipTexture *)slaves->get(i);
            slaves->removeIndex(i);
            if (s == NULL)
                continue;
            s->cutLoose();
            s->unrefDelete();
        }
    }
    if (master != NULL && master->slaves != NULL)
        master->slaves->remove(this);
    // Needs applyTex and sharedCaches as they were: releaseLevel compares with them to decide
    // which caches must forget the texture they load into.
    dropLevels();
    releaseLevelLists();
    // Invalidation loads still held elsewhere (recorded, not replayed)
    // load nothing any more.
    if (invalLoads != NULL) {
        for (int i = 0; i < invalLoads->getNum(); i++) {
            ztTexLoad *load = (ztTexLoad *)invalLoads->get(i);
            if (load == NULL)
                continue;
            // One reference belongs to this list, so a count above 1 means that someone else still
            // holds the load.
            if (load->getRef() > 1) {
                load->setSrc(NULL);
                load->setDst(NULL);
            }
            load->unrefDelete();
        }
        invalLoads->unrefDelete();
        invalLoads = NULL;
    }
    if (slaves != NULL)
        slaves->unrefDelete();
    slaves = NULL;
    master = NULL;
    applyTex = this;
}

// A slave whose master goes: its own level caches forget the master's
// apply texture, and it becomes a clip texture of its own.
void ztClipTexture::cutLoose()
{
    // Runs before applyTex is reset, because the caches to change are found by comparing their
    // texture with the master's. Shared caches are passed over, as they belong to another clip
    // texture. The bound on l keeps the shift within sharedCaches.
    for (int l = 0; l < numLevels() && l < ZTCT_MAX_LEVELS; l++) {
        ztImageCache *c = cacheAt(l);
        if (c != NULL && !(sharedCaches & (1u << l)) && c->getTex() == applyTex)
            c->qv_forgetTex();
    }
    master = NULL;
    applyTex = this;
}

// ---------------------------------------------------------------- levels

int ztClipTexture::numLevels() const { return levelTexs != NULL ? levelTexs->getNum() : 0; }

ztImageCache *ztClipTexture::cacheAt(int level) const
{
    // Callers may pass a level out of range or one that holds a tile, and get NULL for both.
    // setDTRMode relies on this when it walks numClipped levels, which may be more than the list
    // has.
    return (level >= 0 && level < numLevels()) ? asCache(levelTexs->get(level)) : NULL;
}

ztImageTile *ztClipTexture::tileAt(int level) const
{
    return (level >= 0 && level < numLevels()) ? asTile(levelTexs->get(level)) : NULL;
}

// A level cache that loads into the apply texture holds no reference on
// it: a reference it holds is given back (by the clip texture a shared
// cache came from). The cache knows whether it holds one, so a cache the
// application points elsewhere releases only what it holds.
void ztClipTexture::adoptLevelCaches()
{
    for (int l = 0; l < numLevels() && l < ZTCT_MAX_LEVELS; l++) {
        ztImageCache *c = cacheAt(l);
        if (c == NULL || (sharedCaches & (1u << l)) || c->getTex() != applyTex)
            continue;
        c->qv_giveBackTex();
    }
}

// The cache loads into the apply texture at `level`, holding no reference
// on it. A shared cache loads where its own clip texture has it load.
void ztClipTexture::pointAtApplyTexture(ztImageCache *cache, int level)
{
    if (sharedCaches & (1u << level))
        return;
    applyTex->ref(); // the reference setTex keeps, given back at once
    cache->setTex(applyTex, level, 0);
    cache->qv_giveBackTex();
}

// Lets go of a level: a cache of its own that loads into the apply
// texture forgets it; a slave cache only its master and this clip texture
// hold leaves its master; then the reference is released.
void ztClipTexture::releaseLevel(int level)
{
    if (level < 0 || level >= numLevels())
        return;
    void *o = levelTexs->get(level);
    // Levels beyond the mask get an empty bit, which avoids an undefined shift and makes them
    // count as not shared.
    const unsigned int bit = level < ZTCT_MAX_LEVELS ? 1u << level : 0;
    if (ztImageCache *c = asCache(o)) {
        if (!(sharedCaches & bit) && c->getTex() == applyTex)
            c->qv_forgetTex();
        ztImageCache *m = c->getMaster();
        ztList *siblings = m != NULL ? m->getSlaves() : NULL;
        // Two references mean the master's slave list and this level. The list's one is dropped
        // here without deleting, and the unrefDelete at the end releases the last: 2, 1, 0. With
        // more references the cache stays a slave of its master, since somebody else uses it.
        if (siblings != NULL && c->getRef() == 2 && siblings->search(c) >= 0) {
            siblings->remove(c);
            c->unref();
        }
    }
    // The bit is cleared only after the test above has used it, and both lists lose their entry
    // before the object is released, so neither is left pointing at a deleted object.
    sharedCaches &= ~bit;
    levelTexs->set(level, NULL);
    if (levelsToLoad != NULL && level < levelsToLoad->getNum())
        levelsToLoad->set(level, NULL);
    ztMemory::unrefDelete(o);
}

void ztClipTexture::dropLevels()
{
    // Empties the level lists but keeps the lists themselves; releaseLevelLists is the call that
    // lets go of those.
    for (int l = numLevels() - 1; l >= 0; l--)
        releaseLevel(l);
    if (levelTexs != NULL)
        levelTexs->setNum(0);
    if (levelsToLoad != NULL)
        levelsToLoad->setNum(0);
}

void ztClipTexture::setLevel(int level, ztObject *object) { storeLevel(level, object, false); }

void ztClipTexture::storeLevel(int level, ztObject *object, bool shared)
{
    if (!validLevel(level)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztClipTexture::setLevel() - level %d is not one of the %d levels a clip "
                 "texture has",
                 level, ZTCT_MAX_LEVELS);
        return;
    }
    makeLevelLists();
    if (levelTexs == NULL || levelsToLoad == NULL)
        return;
    // Storing the object that is already there takes no second reference, but still passes on the
    // DTR mode and counts as a change.
    if (level >= numLevels() || levelTexs->get(level) != object) {
        // The new object is referenced before the old one goes, because releasing the old one
        // could otherwise drop the last reference on the new one.
        ztMemory::ref(object);
        releaseLevel(level);
        levelTexs->set(level, object);
        levelsToLoad->set(level, object);
        if (levelTexs->get(level) != object) { // refused by the list
            ztMemory::unref(object);
            return;
        }
        // Set after releaseLevel, which clears the bit for the old entry. A shared cache is one
        // that another clip texture owns and aims at its own destination.
        if (shared && asCache(object) != NULL)
            sharedCaches |= 1u << level;
    }
    if (ztImageCache *c = asCache(object))
        c->setDTRMode(dtrMode);
    adoptLevelCaches();
    // Marks the texture as changed: the new count no longer matches what a context last sent,
    // which is what qvSentAttr tests for.
    stateFlags |= ZTTEX_STATE_LEVELS_CHANGED;
    changeCount++;
}

ztObject *ztClipTexture::getLevel(int level) const
{
    // Tested before the range, so a detail level whose number is also that of a list entry answers
    // the detail texture.
    if (level == ZTTEX_DEFAULT || level == detailLevel)
        return detailTex;
    if (level < 0 || level >= numLevels())
        return NULL;
    return (ztObject *)levelTexs->get(level);
}

int ztClipTexture::getNumAllocatedLevels() const
{
    return numAllocLevels >= 0 ? numAllocLevels : numLevels();
}

// ---------------------------------------------------------------- parameters

void ztClipTexture::setCenter(int s, int t, int r)
{
    // An unchanged center leaves `dirty` alone. The values are stored as given; clean() does the
    // rounding and clamping, so getCenter and getCurCenter may differ.
    if (center[0] == s && center[1] == t && center[2] == r)
        return;
    set3(center, s, t, r);
    dirty |= ZTCT_DIRTY_CENTER;
}

void ztClipTexture::getCenter(int *s, int *t, int *r) const { get3(center, s, t, r); }
void ztClipTexture::getCurCenter(int *s, int *t, int *r) const { get3(curCenter, s, t, r); }
void ztClipTexture::getOffset(int *s, int *t, int *r) const { get3(offset, s, t, r); }

namespace {

// Levels whose size exceeds the clip size (none when the clip size is as
// large as the virtual image).
int clippedLevels(const int *virtSize, int clipSize)
{
    // Only s and t count. With an image of 32768 by 16384 and a clip size of 1024 the larger side
    // decides, which gives 5 levels.
    const int big = virtSize[0] > virtSize[1] ? virtSize[0] : virtSize[1];
    const int n = bits(big) - bits(clipSize);
    return n > 0 ? n : 0;
}

} // namespace

void ztClipTexture::setClipSize(int n)
{
    clipSize = n;
    // Both derived values are renewed here, but an invalid border set earlier is not fitted to the
    // new size: setInvalidBorder limits it by the clip size in force when it is called.
    minClipSize = (int)(minClipRatio * (float)n);
    numClipped = clippedLevels(virtSize, clipSize);
}

void ztClipTexture::setVirtualSize(int s, int t, int r)
{
    set3(virtSize, s, t, r);
    // numClipped depends on both sizes, so this setter has to renew it just as setClipSize does.
    numClipped = clippedLevels(virtSize, clipSize);
}

void ztClipTexture::getVirtualSize(int *s, int *t, int *r) const { get3(virtSize, s, t, r); }

void ztClipTexture::setInvalidBorder(int n)
{
    int b = n & ~7; // rounded down to a multiple of 8
    // The upper limit is applied first and the lower one last, so 16 wins for very small clip
    // sizes. With a clip size of 1024, 20 gives 16, 5 gives 16 and 1000 gives 512.
    if (b > clipSize / 2)
        b = clipSize / 2;
    invalidBorder = b > 16 ? b : 16;
    dirty |= ZTCT_DIRTY_BORDER;
}

void ztClipTexture::setLevelPhaseMargin(int level, int margin)
{
    if (!validLevel(level)) {
        phaseWarning(level);
        return;
    }
    phaseMargin[level] = margin;
}

int ztClipTexture::getLevelPhaseMargin(int level) const
{
    if (!validLevel(level)) {
        phaseWarning(level);
        // The warning is the surer sign of a bad level: the setter stores any margin unchecked, so
        // -1 may also be a stored value.
        return -1;
    }
    return phaseMargin[level];
}

void ztClipTexture::setLevelPhaseShift(int level, int s, int t, int r)
{
    if (!validLevel(level)) {
        phaseWarning(level);
        return;
    }
    set3(phaseShift[level], s, t, r);
}

void ztClipTexture::getLevelPhaseShift(int level, int *s, int *t, int *r) const
{
    // The outputs are left untouched for an invalid level, so a caller that may pass one should
    // set them beforehand.
    if (!validLevel(level)) {
        phaseWarning(level);
        return;
    }
    get3(phaseShift[level], s, t, r);
}

void ztClipTexture::setDTRMode(int mode)
{
    // Caches whose own mode was changed directly are not brought back in line by setting the same
    // mode again.
    if (mode == dtrMode)
        return;
    if (mode & ZT_DTR_TEXSIZE)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ZT_DTR_TEXSIZE is an obsolete DTR mode. Please don't use it in your "
                 "application.");
    // Only the caches of the clipped levels are told of the new mode. storeLevel, by contrast,
    // gives the mode to a cache at whatever level it is stored.
    for (int l = 0; l < numClipped; l++)
        if (ztImageCache *c = cacheAt(l))
            c->setDTRMode(mode);
    dtrMode = mode;
}

void ztClipTexture::setDTRFadeCount(int n)
{
    // A negative count leaves the step unchanged, while 0 stores a step of 0, which
    // getDTRFadeCount reads back as 0 instead of dividing by it. A count of 5 gives 0.2, the step
    // the constructor sets.
    if (n < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::setFadeCount: a negative fade count (%d) is invalid; count (%d) "
                 "unchanged",
                 n, getDTRFadeCount());
        return;
    }
    fadeStep = n == 0 ? 0.0f : 1.0f / (float)n;
}

int ztClipTexture::getDTRFadeCount() const
{
    // The count the step was made from (the reciprocal of a float step
    // may fall just short of it).
    return fadeStep == 0.0f ? 0 : (int)lroundf(1.0f / fadeStep);
}

void ztClipTexture::setMinClipSizeRatio(float ratio)
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
             "ztClipTexture::setMinClipSizeRatio: is an obsolete function and doesn't do "
             "anything. please remove it from your application.");
    // Written as a negated range test so that a ratio that is not a number fails it too and
    // becomes 0.5.
    if (!(ratio >= 0.0f && ratio <= 1.0f)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::setMinClipSizeRatio: effective clip size ratio (%.2f) not in 0 "
                 "to 1 range; setting to .5",
                 (double)ratio);
        ratio = 0.5f;
    }
    // The ratio is stored despite the notice above, and setClipSize uses it again later. A ratio
    // of 0.25 with a clip size of 1024 makes minClipSize 256.
    minClipRatio = ratio;
    minClipSize = (int)(ratio * (float)clipSize);
}

float ztClipTexture::getMinClipSizeRatio() const
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
             "ztClipTexture::getMinClipSizeRatio: is an obsolete function and doesn't do "
             "anything. please remove it from your application.");
    return minClipRatio;
}

namespace {

// Stores the pair without comparing the two, so a low value above the high one is kept as given.
template <typename T> void put2(T *field, T a, T b)
{
    field[0] = a;
    field[1] = b;
}

// Either output may be NULL when the caller wants just one of the two.
template <typename T> void get2(const T *field, T *a, T *b)
{
    if (a)
        *a = field[0];
    if (b)
        *b = field[1];
}

} // namespace

void ztClipTexture::setLODOffsetLimit(int low, int high) { put2(lodOffsetLimit, low, high); }
void ztClipTexture::getLODOffsetLimit(int *low, int *high) const
{
    get2(lodOffsetLimit, low, high);
}
void ztClipTexture::setNumEffectiveLevelsLimit(int low, int high)
{
    put2(effLevelsLimit, low, high);
}
void ztClipTexture::getNumEffectiveLevelsLimit(int *low, int *high) const
{
    get2(effLevelsLimit, low, high);
}
void ztClipTexture::setMinLODLimit(float low, float high) { put2(minLODLimit, low, high); }
void ztClipTexture::getMinLODLimit(float *low, float *high) const
{
    get2(minLODLimit, low, high);
}
void ztClipTexture::setMaxLODLimit(float low, float high) { put2(maxLODLimit, low, high); }
void ztClipTexture::getMaxLODLimit(float *low, float *high) const
{
    get2(maxLODLimit, low, high);
}

void ztClipTexture::setLODBiasLimit(float sLow, float sHigh, float tLow, float tHigh, float rLow,
                                    float rHigh)
{
    // The six limits lie as low and high pairs for s, t and r, the same layout the constructor
    // fills by odd and even index.
    put2(&lodBiasLimit[0], sLow, sHigh);
    put2(&lodBiasLimit[2], tLow, tHigh);
    put2(&lodBiasLimit[4], rLow, rHigh);
}

void ztClipTexture::getLODBiasLimit(float *sLow, float *sHigh, float *tLow, float *tHigh,
                                    float *rLow, float *rHigh) const
{
    get2(&lodBiasLimit[0], sLow, sHigh);
    get2(&lodBiasLimit[2], tLow, tHigh);
    get2(&lodBiasLimit[4], rLow, rHigh);
}

void ztClipTexture::setLODRange(float min, float max)
{
    // A refused range leaves the old one in force. An accepted one is only stored here; the range
    // the texture part holds is a separate one, which holdLOD fills.
    if (!qvFiniteRange("ztClipTexture::setLODRange", min, max))
        return;
    put2(lodRange, min, max);
}
void ztClipTexture::getLODRange(float *min, float *max) const { get2(lodRange, min, max); }

void ztClipTexture::setLODBias(float s, float t, float r)
{
    if (!qvFiniteBias("ztClipTexture::setLODBias", s, t, r))
        return;
    lodBias[0] = s;
    lodBias[1] = t;
    lodBias[2] = r;
}

void ztClipTexture::getLODBias(float *s, float *t, float *r) const
{
    float *out[3] = {s, t, r};
    for (int i = 0; i < 3; i++)
        if (out[i])
            *out[i] = lodBias[i];
}

// The lower end is the tighter of the DTR limit and the range asked for: with minDTRLOD 2 and a
// range of 0 to 1000 the result is 2 to 1000. The upper end is passed on unchanged.
void ztClipTexture::nextLODRange(float *min, float *max) const
{
    *min = std::max(minDTRLOD, lodRange[0]);
    *max = lodRange[1];
}

// Gives the texture part a range and a bias of its own where it has none yet, and leaves those it
// already has. The calls name ztTexture so that they reach the base class setters and not those of
// this class, which would only store the values back here.
void ztClipTexture::holdLOD()
{
    if (!(modeFlags & ZTTEX_MODE_OWN_RANGE)) {
        float r[2];
        nextLODRange(&r[0], &r[1]);
        ztTexture::setLODRange(r[0], r[1]);
    }
    if (!(modeFlags & ZTTEX_MODE_OWN_BIAS))
        ztTexture::setLODBias(lodBias[0], lodBias[1], lodBias[2]);
}

void ztClipTexture::getCurLODRange(float *min, float *max) const
{
    // What its bind sends: the range its last apply gave, else the one
    // its next apply gives.
    if (modeFlags & ZTTEX_MODE_OWN_RANGE) {
        ztTexture::getLODRange(min, max);
        return;
    }
    float r[2];
    nextLODRange(&r[0], &r[1]);
    get2(r, min, max);
}

// Unlike getLODBias, which answers what the application set on the clip texture, this prefers the
// bias held by the texture part.
void ztClipTexture::getCurLODBias(float *s, float *t, float *r) const
{
    // Likewise the bias, as a texture holds it.
    if (modeFlags & ZTTEX_MODE_OWN_BIAS)
        ztTexture::getLODBias(s, t, r);
    else
        getLODBias(s, t, r);
}

// Finds the texture that a draw with `tex` really uses. A texture of another class, or NULL, comes
// back as it is with *shared false. A clip texture counts as shared when it has a master or at
// least one slave; an empty slave list does not count. `shared` may be NULL.
ztTexture *qvTex::drawnTexture(ztTexture *tex, bool *shared)
{
    ztType *type = ztClipTexture::getClassType();
    ztClipTexture *ct =
        tex != NULL && type != NULL && tex->isOfType(type) ? (ztClipTexture *)tex : NULL;
    if (shared != NULL)
        *shared = ct != NULL && (ct->getMaster() != NULL ||
                                 (ct->getSlaves() != NULL && ct->getSlaves()->getNum() > 0));
    return ct != NULL ? ct->qv_getTexture() : tex;
}

int ztClipTexture::isVirtual() const
{
    if (virtualOverride != -1)
        return virtualOverride;
    const int big = virtSize[0] > virtSize[1] ? virtSize[0] : virtSize[1];
    // 2^(effective levels - 1) in a double (held where it is 0 or inf).
    const int e = std::max(-1100, std::min(1100, numEffLevels));
    return std::ldexp(1.0, e - 1) < (double)big ? 1 : 0;
}

void ztClipTexture::invalidate()
{
    dirty |= ZTCT_DIRTY_INVALID;
    // Slaves are marked as well, since each keeps its own dirty bits and invalid levels. The
    // recursion ends there, because setMaster refuses to make a slave of a clip texture that has
    // slaves.
    if (slaves != NULL)
        for (int i = 0; i < slaves->getNum(); i++)
            if (ztClipTexture *s = (ztClipTexture *)slaves->get(i))
                s->invalidate();
}

void ztClipTexture::clean()
{
    if (dirty & ZTCT_DIRTY_INVALID)
        invalidLevels = ~0u;
    // s and t are rounded down to a multiple of 8, then each axis is held within the image. For a
    // size of 32768, 1003 gives 1000, 40000 gives 32767 and -1 gives 0. As the clamp comes after
    // the rounding, the upper limit need not be a multiple of 8.
    if (dirty & ZTCT_DIRTY_CENTER) {
        for (int a = 0; a < 3; a++) {
            long long c = center[a];
            if (a < 2)
                c = (long long)(center[a] & ~7);
            if (c > (long long)virtSize[a] - 1)
                c = (long long)virtSize[a] - 1;
            curCenter[a] = (int)(c < 0 ? 0 : c);
        }
    }
    // All bits are cleared together, so whoever needs to know what was dirty has to look before
    // this call.
    dirty = 0;
}

// ---------------------------------------------------------------- masters and slaves

void ztClipTexture::qv_addSlave(ztClipTexture *slave)
{
    // The list is made with the first slave. The reference that stands behind each entry is taken
    // by setMaster, not here.
    if (slaves == NULL) {
        slaves = new (getArena()) ztList(ZTLIST_ELT_SIZE, 4);
        if (slaves == NULL)
            return;
        slaves->ref();
    }
    slaves->add(slave);
}

void ztClipTexture::setMaster(ztClipTexture *m)
{
    if (m == NULL || m == this) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztClipTexture::setMaster() - %p refused",
                 (void *)m);
        return;
    }
    // This test and the next keep the ties one level deep: a master has no master, and a slave has
    // no slaves. invalidate() and the choice of applyTex build on that.
    if (m->master != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't use a slave ztClipTexture as a master\n");
        return;
    }
    if (slaves != NULL && slaves->getNum() > 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't use a master ztClipTexture as a slave\n");
        return;
    }
    if (master != NULL) {
        if (master != m)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztClipTexture::setMaster() - %p is already the slave of %p", (void *)this,
                     (void *)master);
        return;
    }
    // Checked before anything is changed, so a master without levels costs this clip texture
    // neither its levels nor its settings.
    if (m->numLevels() == 0) { // nothing to copy: keep what this clip texture has
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::qv_copySlave() Master must be initialized before slaves can be "
                 "made from it. Master (%p) doesn't have image cache or image tile levels yet "
                 "slave = %p",
                 (void *)m, (void *)this);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::setMaster() failed when copying from master");
        return;
    }
    // The slave's own levels go: it takes the master's.
    dropLevels();
    // The master and its apply texture have to be in place before the copy, since the new level
    // caches are pointed at applyTex as they are made. The old levels were dropped above, while
    // applyTex still named the texture they load into.
    master = m;
    applyTex = m->applyTex;
    // Settles the master's pending center first, so that the current center copied from it is up
    // to date.
    m->clean();
    ref(); // held by the master's slave list
    if (qv_copySlave(m)) {
        m->qv_addSlave(this);
        // Both draw with one GL object, each with its own LOD from now on.
        holdLOD();
        m->holdLOD();
        return;
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "ztClipTexture::setMaster() failed when copying from master");
    // Undone in this order because the levels already copied load into the master's apply texture
    // and are recognised by it. The last line gives back the reference taken for the slave list,
    // without deleting the object its caller still uses.
    dropLevels();
    master = NULL;
    applyTex = this;
    unref();
}

int ztClipTexture::qv_copySlave(ztClipTexture *m)
{
    copyParams(m);
    const int n = m->numLevels();
    // setMaster has made this test already; it is repeated for a direct call.
    if (n == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztClipTexture::qv_copySlave() Master must be initialized before slaves can be "
                 "made from it. Master (%p) doesn't have image cache or image tile levels yet "
                 "slave = %p",
                 (void *)m, (void *)this);
        return 0;
    }
    for (int l = 0; l < n; l++) {
        void *o = m->levelTexs->get(l);
        if (o == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztClipTexture::slaveCopy() level %d of master %p was NULL", l, (void *)m);
            return 0;
        }
        // A cache gets a new slave cache of its own, tied to the master's cache, while a tile is
        // entered as the same object with one more reference. The new cache is stored before it is
        // pointed at the apply texture, so this clip texture already holds it by then.
        if (ztImageCache *mc = asCache(o)) {
            ztImageCache *c = new (getArena()) ztImageCache;
            if (c == NULL)
                return 0;
            c->setMaster(mc);
            setLevel(l, c);
            pointAtApplyTexture(c, l);
        } else if (ztImageTile *tile = asTile(o)) {
            setLevel(l, tile);
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztClipTexture::slaveCopy() level %d of master %p has an address of %p. It "
                     "is neither an image cache nor an image tile.",
                     l, (void *)m, o);
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- object operations

// What copy and slaves take from another clip texture.
void ztClipTexture::copyParams(const ztClipTexture *s)
{
    // The LOD range, bias, limits and fade step are not among these, so the receiver keeps its
    // own. numClipped is taken over and not recomputed, which holds because both sizes it depends
    // on are copied too.
    texLoadTime = s->texLoadTime;
    blurMargin = s->blurMargin;
    memcpy(offset, s->offset, sizeof offset);
    memcpy(center, s->center, sizeof center);
    memcpy(curCenter, s->curCenter, sizeof curCenter);
    memcpy(virtSize, s->virtSize, sizeof virtSize);
    invalidBorder = s->invalidBorder;
    clipSize = s->clipSize;
    virtLODOffset = s->virtLODOffset;
    numEffLevels = s->numEffLevels;
    dtrMode = s->dtrMode;
    memcpy(phaseShift, s->phaseShift, sizeof phaseShift);
    memcpy(phaseMargin, s->phaseMargin, sizeof phaseMargin);
    numClipped = s->numClipped;
}

// Only the texture part is compared; differing clip parameters, such as center or clip size, do
// not enter here.
int ztClipTexture::compare(const ztMemory *other) const { return ztTexture::compare(other); }

int ztClipTexture::copy(const ztMemory *src)
{
    if (src == this)
        return 1;
    if (src == NULL || !src->isOfType(classType))
        return ztObject::copy(src); // its warning, and 0
    const ztClipTexture *s = (const ztClipTexture *)src;
    copyParams(s);
    // Before the branches below, because both replace sharedCaches bits or applyTex, which the
    // release of the old levels still needs.
    dropLevels();
    if (master == NULL) {
        // The texture part, level entries included (each referenced): the
        // caches stay the source's.
        ztTexture::copy(src);
        // Every cache now in the list came from the source, so each is marked shared: releasing
        // such a level later gives up the reference but does not make the cache forget the
        // source's texture.
        sharedCaches = 0;
        for (int l = 0; l < numLevels() && l < ZTCT_MAX_LEVELS; l++)
            if (cacheAt(l) != NULL)
                sharedCaches |= 1u << l;
        return 1;
    }
    // A slave shares the source's levels and its apply texture.
    applyTex = s->applyTex;
    if (s->levelTexs == NULL) {
        releaseLevelLists();
        return 1;
    }
    for (int l = 0; l < s->numLevels() && l < ZTCT_MAX_LEVELS; l++)
        storeLevel(l, (ztObject *)s->levelTexs->get(l), true);
    return 1;
}

int ztClipTexture::print(unsigned int, unsigned int verbose, const char *prefix,
                         FILE *file) const
{
    if (file == NULL)
        file = stderr;
    const char *p = prefix ? prefix : "";
    fprintf(file, "%sztClipTexture: %p\n", p, (const void *)this);
    fprintf(file, "%sztClipTexture: size = (%d, %d, %d)\n", p, virtSize[0], virtSize[1],
            virtSize[2]);
    fprintf(file, "%sztClipTexture: clip size = %d\n", p, clipSize);
    fprintf(file, "%sztClipTexture: invalid border = %d\n", p, invalidBorder);
    fprintf(file, "%sztClipTexture: number of clipped levels = %d\n", p, numClipped);
    fprintf(file, "%sztClipTexture: virtual LOD offset = %d\n", p, virtLODOffset);
    fprintf(file, "%sztClipTexture: Available Download Time = %f\n", p, (double)texLoadTime);
    fprintf(file, "%sztClipTexture: effective levels = %d\n", p, numEffLevels);
    // A verbosity of 0 or 1 ends here, 2 adds the state and one line per level, and 3 or more also
    // has each cache and tile print itself. The answer is 1 in either case.
    if (verbose <= 1)
        return 1;
    fprintf(file, "%sztClipTexture: Shad center = (%d, %d, %d)\n", p, center[0], center[1],
            center[2]);
    fprintf(file, "%sztClipTexture: Cur center = (%d, %d, %d)\n", p, curCenter[0], curCenter[1],
            curCenter[2]);
    fprintf(file, "%sztClipTexture: master = %p\n", p, (const void *)master);
    for (int i = 0; slaves != NULL && i < slaves->getNum(); i++)
        fprintf(file, "%sztClipTexture: slave %d = %p\n", p, i, slaves->get(i));
    fprintf(file, "%sztClipTexture: LOD range = (%f, %f)\n", p, (double)lodRange[0],
            (double)lodRange[1]);
    fprintf(file, "%sztClipTexture: DTR (load control) mask = 0x%x\n", p, (unsigned int)dtrMode);
    fprintf(file, "%sztClipTexture: DTR fade count = %d\n", p, getDTRFadeCount());
    fprintf(file, "%sztClipTexture: DTR blur margin = %f\n", p, (double)blurMargin);
    fprintf(file, "%sztClipTexture: offset = (%d, %d, %d)\n", p, offset[0], offset[1],
            offset[2]);
    fprintf(file, "%sztClipTexture: Decription of Levels\n", p);
    for (int l = 0; l < numLevels(); l++) {
        void *o = levelTexs->get(l);
        if (o == NULL) {
            fprintf(file, "%sLevel %d is NULL!\n", p, l);
        } else if (ztImageCache *c = asCache(o)) {
            fprintf(file, "%sLevel %d is an ImageCache\n", p, l);
            if (verbose >= 3)
                c->print(0, verbose, p, file);
        } else if (ztImageTile *t = asTile(o)) {
            fprintf(file, "%sLevel %d is an ImageTile\n", p, l);
            if (verbose >= 3)
                t->print(0, verbose, p, file);
        } else {
            fprintf(file, "%sLevel %d is %p\n", p, l, o);
        }
    }
    return 1;
}

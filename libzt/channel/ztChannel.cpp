// Channels: the object and its copies, the updates between copies, where
// it draws, its channel data, stage callbacks, modes and masks, scene,
// geometry states and stress filter.
#include <ztChannel.h>
#include <ztArena.h>
#include <ztCuller.h>
#include <ztBuffer.h>
#include <ztNotify.h>
#include <ztCullDraw.h>
#include <ztDispList.h>
#include <ztProcess.h>
#include <ztScene.h>

#include "channel/chan.h"
#include "nodes/xform.h"
#include "runtime/culldraw.h"
#include "runtime/classes.h"

#include <string.h>

// Keeps a channel's state and carries it between the copies that different buffers hold. A typical
// setter changes its own copy and queues an update code; zt_applyUpdate then brings that group of
// fields to another copy, while zt_copyToDraw brings nearly the whole state across in one call.
// Pipe, pipe window, scene and earth/sky are kept as ids and looked up on use, whereas geometry
// states and lists are held by reference. All copies point to one shared block with the culler and
// the histories; the last copy destroyed frees it and takes the channel out of its pipe and
// groups. Several setters also repeat their change on the channels of the share group.
ztType *ztChannel::classType = NULL;

namespace {

// The default stage callbacks, known by their addresses (a NULL callback
// restores them): the stages' default bodies.
void cbapp(ztChannel *, void *) { ztApp(); }
void cbcull(ztChannel *, void *) { ztCull(); }
void cbdraw(ztChannel *, void *) { ztDraw(); }
void cblpoint(ztChannel *, void *) { ztLPoint(); }
void cbpostlpoint(ztChannel *, void *) {}

// Indexed by stage selector. Slots 0 and 5 are NULL, the two selectors in the table's range that
// funcSelector() refuses, so a NULL callback given to nb_setTravFunc() resolves to a real
// function.
const ztChanFuncType defaultFuncs[7] = {NULL, cbapp, cbcull, cbdraw, cblpoint, NULL, cbpostlpoint};

// The share bit of each selector's callback.
const unsigned int funcShareBits[7] = {0,
                                       ZTCHAN_SHARE_APP_FUNC,
                                       ZTCHAN_SHARE_CULL_FUNC,
                                       ZTCHAN_SHARE_DRAW_FUNC,
                                       ZTCHAN_SHARE_LPOINT_FUNC,
                                       0,
                                       ZTCHAN_SHARE_POSTLPOINT_FUNC};

// Callbacks and modes accept different selectors: 5 has a mode but no callback, 6 a callback but
// no mode. The two tests can't be swapped for one another.
bool funcSelector(int which) { return (which >= 1 && which <= 4) || which == 6; }
bool modeSelector(int which) { return which >= 1 && which <= 5; }

// Rounds up to a multiple of 4: 5 becomes 8 (5 + 3 = 8, low two bits already clear), 8 stays 8 (11
// with its low bits cleared), and 0 stays 0.
unsigned int roundedSize(int size) { return ((unsigned int)size + 3u) & ~3u; }

// Points a field at what the channel is given, referencing it and
// releasing (without deleting) what the field held: a held object refuses
// deletion until the channel lets it go.
template <class T> void hold(T *&field, T *value)
{
    if (field == value)
        return;
    // The new object is referenced and stored before the old one is released, so the field at no
    // time names an object the channel has no reference on.
    if (value)
        ztMemory::ref(value);
    T *old = field;
    field = value;
    if (old)
        ztMemory::unref(old);
}

// The table of indexed geometry states: held as hold() holds it, and its
// elements with it while the channel holds it, so that no state the
// channel draws through the table is deleted under the draw.
void holdTable(ztList *&field, ztList *value)
{
    if (field == value)
        return;
    // New elements are held before the old ones are released: a state that is in both tables stays
    // held throughout the exchange.
    if (value)
        value->qv_holdElements();
    if (field)
        field->qv_releaseElements();
    // The field still names the old table up to here, which is why its elements are released
    // first; hold() then moves the reference on the list itself.
    hold(field, value);
}

} // namespace

void ztChannel::init()
{
    // Every construction with a pipe argument calls init(), so a second call has to do nothing.
    // The base class is set up before the channel's own type is made.
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_CHANNEL);
}

ZT_CLASS_INIT(ZT_CLASS_CHANNEL, ztChannel::init)

ztChanFuncType ztChannel::zt_getDefaultFunc(int which)
{
    // NULL for a selector outside 0 to 6, and also for 0 and 5, whose slots are empty.
    return which >= 0 && which < 7 ? defaultFuncs[which] : NULL;
}

/* ---------------- construction ---------------- */

ztChannel::ztChannel(ztPipe *pipe) : ztUpdatable(_ztCurrentBuffer), shareGroup(1), asdGroup(1)
{
    zt_construct(_ztCurrentBuffer, pipe);
    // A channel made without a named buffer belongs to the current one and enters its update list
    // here. The constructor that takes a buffer leaves that step to its caller, through
    // zt_updateBufferList().
    _ztCurrentBuffer->zt_updateList(this, 1);
}

ztChannel::ztChannel(ztBuffer *buffer, ztPipe *pipe)
    : ztUpdatable(buffer), shareGroup(1), asdGroup(1)
{
    zt_construct(buffer, pipe);
}

// Sets every field by hand for a channel that has no source copy. The order matters: the frusta
// exist before zt_calcFrust(), the shared block before its culler is used, and the pipe learns of
// the channel last.
void ztChannel::zt_construct(ztBuffer *buffer, ztPipe *pipe)
{
    init();
    setType(classType);
    // Ids stand for related objects, with -1 for none. A pointer would name one buffer's copy; an
    // id can be resolved in whichever buffer is current.
    parentPipe = pipe ? pipe->zt_getztId() : -1;
    parentPWin = -1;
    scene = -1;
    esky = -1;
    frameStats = drawStats = statsToDraw = -1;

    travMask[0] = 0;
    travMode[0] = 0;
    travFunc[0] = NULL;
    travFunc[5] = NULL;
    lightDList = sceneDList = lpointDList = NULL;
    lpointProcess = 0;
    flags = 0;
    share = ZTCHAN_SHARE_DEFAULT;
    lodStateList = NULL;
    lodState = new ztLODState(buffer);
    // This reference is the channel's own, given back by unrefDelete() in the destructor.
    ztMemory::ref(lodState);

    baseFrust = new ztFrustum();
    viewFrust = new ztFrustum();
    cullPtope = new ztPolytope();
    worldCullPtope = new ztPolytope();

    autoAspect = ZTCHAN_AUTO_ASPECT_HORIZONTAL;
    viewport[0] = 0.0f;
    viewport[1] = 1.0f;
    viewport[2] = 0.0f;
    viewport[3] = 1.0f;
    viewportSize[0] = viewportSize[1] = 1.0f;
    // A left edge of -1 marks the output viewport as not set: nb_getOutputViewport() then answers
    // with the ordinary viewport, so the two agree until an output rectangle is given.
    for (float &v : outputViewport)
        v = -1.0f;
    outputViewportSize[0] = outputViewportSize[1] = -1.0f;
    // The frustum's own defaults: simple, 45 degrees, near 1, far 1000.
    fovV = -1.0f;
    fovH = 45.0f;

    lodScale = 1.0f;
    lodFadeAsked = lodFade = lodFadeSq = lodFadeInvHalf = 0.0f;
    lodStressPixLimitSq = -1.0f;
    lodFovWeight = 1.0f;
    viewXYZ.set(0, 0, 0);
    viewHPR.set(0, 0, 0);
    viewOffsetXYZ.set(0, 0, 0);
    viewOffsetHPR.set(0, 0, 0);
    viewMat.makeIdent();
    offsetViewMat.makeIdent();
    viewMatD.makeIdent();
    viewDouble = false;
    offsetViewMatD.makeIdent();
    viewHPRd.set(0, 0, 0);
    viewOffsetMat.makeIdent();
    lodViewPoint.set(0, 0, 0);
    // Until a pipe window gives the channel a size in pixels, the pixel
    // distance is the one at which the field-of-view factor is 1.
    nearPixDist = ztChanRefPixDist;
    lodFovFactorSq = 1.0f;
    lodRangeScaleSq = 1.0f;
    nearPixDistSq = nearPixDist * nearPixDist;
    // Derived values come after the viewport, field of view, offsets and matrices have their
    // defaults. nb_setViewport() likewise stores its rectangle first and calls zt_calcFrust()
    // afterwards.
    zt_calcFrust();
    zt_calcView();

    for (int i = 1; i <= 4; i++)
        travMask[i] = 0xffffffffu;
    travMode[ZTTRAV_APP] = 1;
    // Starts with bits 1, 2 and 4 set. Bit 2 is the one nb_setTravMode() hands to the culler as
    // its permission to sort.
    travMode[ZTTRAV_CULL] = 7;
    travMode[ZTTRAV_DRAW] = 1;
    travMode[ZTTRAV_LPOINT] = 1;
    travMode[ZTTRAV_MULTIPASS] = 0;
    for (int i = 1; i < 7; i++)
        travFunc[i] = defaultFuncs[i];

    chanData = NULL;
    chanDataSize = 0;
    chanDataFrame = -1;
    chanDataOwned = 0;
    gstate = NULL;
    gstateTable = NULL;
    appFrame = -1;
    statsRequestFrame = -1;
    statsMode = -1;
    drawStartTime = drawEndTime = 0.0f;
    zt_makeFrameStats(buffer);

    stressManual = 0;
    stressFrame = -1;
    stressFrac = 1.0f;
    stressMax = 100.0f;
    stressLow = 0.6f;
    stressHigh = 0.8f;
    stressScale = 0.0f;
    load = prevLoad = 0.0f;
    stress = lodStressMult = lodStressMultSq = 1.0f;

    // One block serves all buffer copies of this channel. Each copy made later adds one to its
    // count, and each destructor takes one off.
    shared = new _ztChanShared;
    for (int i = 0; i < 256; i++) {
        shared->stressHistory[i] = 1.0f;
        shared->loadHistory[i] = 0.0f;
    }
    for (float &t : drawTimes)
        t = 0.0f;
    // One culler: no pipe here culls in more than one process.
    shared->culler = new _ztCuller;
    shared->culler->resetStatsCounts();
    zt_makeUpBuffers();
    zt_initSortBins();

    pwinPVChanIndex = 0;
    projMode = 0;
    calligEnable = 0;
    callig = NULL;
    // These three defaults leave the pixel scale to the video output: dvrPixScale() uses the
    // channel's own scale and the upper limit only when they are above 0. With video scales 0.5
    // and 0.75 it takes the larger, 0.75; the lower limit 0 doesn't raise it and the upper limit
    // -1 is ignored.
    minPixScale = 0.0f;
    maxPixScale = -1.0f;
    pixScale = -1.0f;

    // Joining comes last, so the pipe never lists a half-built channel. Without a pipe the channel
    // keeps parent id -1 and joins no window.
    if (pipe) {
        pipe->zt_addChan(this);
        zt_joinFirstPWin(pipe);
    }
}

// Makes another buffer's copy of a channel. It gets frusta, polytopes and an LOD state of its own,
// takes its own references on the geometry state and lists, and points to the same shared block as
// its source. Some fields start at neutral values and wait for an update or for zt_copyToDraw(),
// among them the scene, the channel data and the statistics frames.
ztChannel::ztChannel(const ztChannel *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), shareGroup(1), asdGroup(1)
{
    setType(classType);
    flags = 0;
    lightDList = sceneDList = lpointDList = NULL;
    lpointProcess = 0;
    parentPipe = src->parentPipe;
    share = src->share;
    baseFrust = new ztFrustum();
    viewFrust = new ztFrustum();
    cullPtope = new ztPolytope();
    worldCullPtope = new ztPolytope();
    baseFrust->copy(src->baseFrust);
    viewFrust->copy(src->viewFrust);
    memcpy(viewport, src->viewport, sizeof viewport);
    memcpy(viewportSize, src->viewportSize, sizeof viewportSize);
    memcpy(outputViewport, src->outputViewport, sizeof outputViewport);
    memcpy(outputViewportSize, src->outputViewportSize, sizeof outputViewportSize);
    fovV = src->fovV;
    fovH = src->fovH;
    autoAspect = src->autoAspect;
    viewOffsetXYZ = src->viewOffsetXYZ;
    viewOffsetHPR = src->viewOffsetHPR;
    viewXYZ = src->viewXYZ;
    viewHPR = src->viewHPR;
    viewMat = src->viewMat;
    offsetViewMat = src->offsetViewMat;
    viewMatD = src->viewMatD;
    viewDouble = src->viewDouble;
    offsetViewMatD = src->offsetViewMatD;
    viewHPRd = src->viewHPRd;
    viewOffsetMat = src->viewOffsetMat;
    // Until updates 22, 23 and 28 arrive.
    lodViewPoint.set(0, 0, 0);
    offsetViewVec.set(0, 0, 0);
    nearPixDist = nearPixDistSq = lodFovFactorSq = 0.0f;
    load = prevLoad = 0.0f;
    stressManual = 0;

    chanData = NULL;
    chanDataSize = 0;
    chanDataFrame = -1;
    chanDataOwned = 0;
    lodRangeScaleSq = lodStressMult = lodStressMultSq = 1.0f;
    travMask[0] = 0;
    travMode[0] = 0;
    travFunc[0] = NULL;
    for (int i = 1; i < 7; i++)
        travFunc[i] = src->travFunc[i];
    for (int i = 1; i < 6; i++)
        travMode[i] = src->travMode[i];
    for (int i = 1; i < 5; i++)
        travMask[i] = src->travMask[i];
    // The id arrives with ZTCHAN_UPDATE_SCENE. Copies take no reference on the scene: setSceneOf()
    // takes one for the channel, and the last copy gives it back.
    scene = -1;
    statsRequestFrame = -1;
    statsMode = -1;
    appFrame = -1;
    esky = src->esky;
    // hold() reads the old pointer in order to release it, so the three fields must be NULL before
    // the calls below; an uninitialized one would be released as if it were an object.
    gstate = NULL;
    gstateTable = NULL;
    lodStateList = NULL;
    hold(gstate, src->gstate);
    holdTable(gstateTable, src->gstateTable);
    hold(lodStateList, src->lodStateList);
    frameStats = drawStats = statsToDraw = src->frameStats;
    stressFrac = src->stressFrac;
    stressLow = src->stressLow;
    stressHigh = src->stressHigh;
    stressScale = src->stressScale;
    stressMax = src->stressMax;
    stress = src->stress;
    lodScale = src->lodScale;
    lodFadeAsked = src->lodFadeAsked;
    lodFade = src->lodFade;
    lodFadeSq = src->lodFadeSq;
    lodFadeInvHalf = src->lodFadeInvHalf;
    lodStressPixLimitSq = src->lodStressPixLimitSq;
    lodFovWeight = src->lodFovWeight;
    shareGroup = src->shareGroup;
    asdGroup = src->asdGroup;
    stressFrame = -1;
    // Cloned, not shared: each copy's LOD state has contents of its own, refreshed later by
    // zt_copy() without changing the pointer.
    lodState = src->lodState ? static_cast<ztLODState *>(src->lodState->zt_bufferClone(buffer))
                             : NULL;
    ztMemory::ref(lodState);
    shared = src->shared;
    // Pairs with the decrement in the destructor. A copy that missed this count would let the
    // shared block be freed while others still use it.
    shared->copies++;
    for (float &t : drawTimes)
        t = 0.0f;
    drawStartTime = drawEndTime = 0.0f;
    parentPWin = src->parentPWin;
    pwinPVChanIndex = src->pwinPVChanIndex;
    calligEnable = src->calligEnable;
    // Carried without a reference. nb_setCallig() moves the channel's single reference from the
    // old object to the new, and the last copy's destructor gives it up.
    callig = src->callig;
    projMode = src->projMode;
    minPixScale = src->minPixScale;
    maxPixScale = src->maxPixScale;
    pixScale = src->pixScale;
}

ztUpdatable *ztChannel::zt_bufferClone(ztBuffer *buffer)
{
    return new ((void *)NULL) ztChannel(this, buffer);
}

ztChannel::~ztChannel()
{
    // What the channel made goes with the application buffer's deletions,
    // which every frame carries out, whichever buffer made it and
    // whichever is current.
    const zt::AppBufferCurrent app;
    ztMemory::unrefDelete(lodState);
    lodState = NULL;
    // What the channel was given is released without being deleted, unlike the LOD state and
    // display lists it made itself. Passing NULL to hold() drops the reference and clears the
    // field.
    hold(gstate, (ztGeoState *)NULL);
    holdTable(gstateTable, (ztList *)NULL);
    hold(lodStateList, (ztList *)NULL);
    zt_freeChanData();
    // The bins' display lists belong to each copy and go with it; the bins' sort data is in the
    // shared block and waits for the last copy.
    for (int i = 0; i < binDLists.count; i++)
        ztMemory::checkDelete(binDLists[i]);
    ztMemory::unrefDelete(lightDList);
    ztMemory::unrefDelete(sceneDList);
    ztMemory::unrefDelete(lpointDList);
    // The three stage globals may name this very copy. They are cleared only when they do, since
    // they may already name another channel.
    if (_ztDrawChannel == this)
        _ztDrawChannel = NULL;
    if (zt::stage.currentChannel == this)
        zt::stage.currentChannel = NULL;
    if (zt::stage.appChan == this)
        zt::stage.appChan = NULL;
    delete baseFrust;
    delete viewFrust;
    delete cullPtope;
    delete worldCullPtope;
    // Everything above belongs to a single copy. A copy that isn't the last stops here and leaves
    // the shared block and the group memberships to those that remain.
    if (--shared->copies > 0)
        return;
    // The last copy: the channel leaves its pipe, its pipe window and
    // the other channels' share and terrain groups, so that their lists
    // never resolve its id once another object takes it. Made in a user
    // buffer and deleted before the merge, it finds them, its statistics
    // and its scene in whichever buffer holds them.
    zt_leavePWin();
    zt_forget(zt_getztId());
    zt_releaseFrameStats();
    if (ztPipe *pipe = _ztChanFindAnywhere<ztPipe>(parentPipe))
        pipe->zt_removeChan(this);
    // Gives back the reference taken in setSceneOf(), once for the channel and not once for each
    // copy. The lookup may find nothing when the scene is already gone.
    if (ztUpdatable *s = zt::findAnywhere(scene))
        ztMemory::unref(s);
    for (int i = 0; i < shared->binSorts.count; i++)
        ztMemory::free(shared->binSorts[i]);
    shared->freeLights();
    // The stage's pointer is cleared before the culler is deleted, so nothing is left pointing at
    // it.
    if (zt::stage.cullTrav == shared->culler)
        zt::stage.cullTrav = NULL;
    delete shared->culler;
    shared->freeTravStorage();
    zt_freeUpBuffers();
    ztMemory::unref(callig);
    // Goes last, because the steps above still reach the sort data, lights and culler through it.
    delete shared;
}

void ztChannel::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

/* ---------------- copies between buffers ---------------- */

void ztChannel::zt_copyChanData(const ztChannel *src)
{
    // Only a process working for this channel's own pipe copies the block; elsewhere the copy
    // would cost time for data that pipe never draws with. A source without data leaves what this
    // copy has.
    if (_ztCurrentPipe == NULL || _ztCurrentPipe->zt_getztId() != parentPipe ||
        src->chanData == NULL)
        return;
    // A new block is needed when the size differs, but also when the present one isn't owned:
    // copying into it would write over memory that the application supplied. If the allocation
    // fails, size and pointer are left at zero, and the next call tries again.
    if (chanDataSize != src->chanDataSize || !chanDataOwned) {
        zt_freeChanData();
        chanData = ztMemory::malloc(src->chanDataSize, _ztSharedArena);
        if (chanData == NULL)
            return;
        chanDataSize = src->chanDataSize;
        chanDataOwned = 1;
    }
    memcpy(chanData, src->chanData, chanDataSize);
    chanDataFrame = src->chanDataFrame;
}

// Brings one group of fields from another buffer's copy, chosen by the code that a setter queued;
// codes not known here go to the base class. A new field that has to travel usually needs a line
// here, in the copying constructor and in zt_copyToDraw().
void ztChannel::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztChannel *src = static_cast<const ztChannel *>(from);
    switch (code) {
    case ZTCHAN_UPDATE_LOD:
        lodScale = src->lodScale;
        lodFadeAsked = src->lodFadeAsked;
        lodFade = src->lodFade;
        lodFadeInvHalf = src->lodFadeInvHalf;
        lodFadeSq = src->lodFadeSq;
        lodStressPixLimitSq = src->lodStressPixLimitSq;
        hold(lodStateList, src->lodStateList);
        if (lodState && src->lodState)
            lodState->zt_copy(src->lodState, 0);
        // The flag word is copied whole, so this case also brings flags set by other groups. The
        // frustum, stress, offset and cull polytope updates do the same.
        flags = src->flags;
        break;
    case ZTCHAN_UPDATE_TRAV:
        for (int i = 1; i < 7; i++)
            travFunc[i] = src->travFunc[i];
        for (int i = 1; i < 6; i++)
            travMode[i] = src->travMode[i];
        break;
    case ZTCHAN_UPDATE_TRAV_MASK:
        for (int i = 1; i < 5; i++)
            travMask[i] = src->travMask[i];
        break;
    case ZTCHAN_UPDATE_DATA:
        zt_copyChanData(src);
        break;
    case ZTCHAN_UPDATE_VIEW:
        lodViewPoint = src->lodViewPoint;
        viewMat = src->viewMat;
        offsetViewMat = src->offsetViewMat;
        viewMatD = src->viewMatD;
        viewDouble = src->viewDouble;
        offsetViewMatD = src->offsetViewMatD;
        viewHPRd = src->viewHPRd;
        viewXYZ = src->viewXYZ;
        viewHPR = src->viewHPR;
        viewFrust->copy(src->viewFrust);
        offsetViewVec = src->offsetViewVec;
        // The source's flag is tested, not this copy's, since this case doesn't copy the flags and
        // the local word may be older. Without the flag the polytope's copy is saved.
        if (src->flags & ZTCHAN_F_CULL_PTOPE)
            worldCullPtope->copy(src->worldCullPtope);
        break;
    case ZTCHAN_UPDATE_FRUST:
        flags = src->flags;
        lodFovFactorSq = src->lodFovFactorSq;
        lodFovWeight = src->lodFovWeight;
        fovH = src->fovH;
        fovV = src->fovV;
        autoAspect = src->autoAspect;
        nearPixDist = src->nearPixDist;
        baseFrust->copy(src->baseFrust);
        viewFrust->copy(src->viewFrust);
        break;
    case ZTCHAN_UPDATE_VIEWPORT:
        memcpy(viewport, src->viewport, sizeof viewport);
        memcpy(viewportSize, src->viewportSize, sizeof viewportSize);
        memcpy(outputViewport, src->outputViewport, sizeof outputViewport);
        memcpy(outputViewportSize, src->outputViewportSize, sizeof outputViewportSize);
        break;
    case ZTCHAN_UPDATE_SHARE:
        share = src->share;
        break;
    case ZTCHAN_UPDATE_SCENE:
        scene = src->scene;
        break;
    case ZTCHAN_UPDATE_GROUP:
        shareGroup = src->shareGroup;
        break;
    case ZTCHAN_UPDATE_STRESS:
        stressManual = src->stressManual;
        stress = src->stress;
        lodRangeScaleSq = src->lodRangeScaleSq;
        lodStressMult = src->lodStressMult;
        lodStressMultSq = src->lodStressMultSq;
        nearPixDistSq = src->nearPixDistSq;
        // The fade range in use follows the window frame by frame.
        lodFade = src->lodFade;
        lodFadeInvHalf = src->lodFadeInvHalf;
        lodFadeSq = src->lodFadeSq;
        load = src->load;
        stressFrame = src->stressFrame;
        flags = src->flags;
        // The output settings ride along with each stress update, so a pixel scale changed
        // together with the stress arrives with it.
        zt_applyUpdate(src, ZTCHAN_UPDATE_OUTPUT);
        break;
    case ZTCHAN_UPDATE_FRAMES:
        // Frame numbers and the statistics to draw matter to the channel's own pipe; a process for
        // another pipe, or for none, keeps its old values.
        if (_ztCurrentPipe && _ztCurrentPipe->zt_getztId() == parentPipe) {
            appFrame = src->appFrame;
            statsRequestFrame = src->statsRequestFrame;
            statsToDraw = src->statsToDraw;
        }
        break;
    case ZTCHAN_UPDATE_ESKY:
        esky = src->esky;
        break;
    case ZTCHAN_UPDATE_STRESS_FILTER:
        stressLow = src->stressLow;
        stressHigh = src->stressHigh;
        stressScale = src->stressScale;
        stressFrac = src->stressFrac;
        stressMax = src->stressMax;
        break;
    case ZTCHAN_UPDATE_STATS:
        frameStats = drawStats = src->frameStats;
        break;
    case ZTCHAN_UPDATE_STATS_MODE:
        statsMode = src->statsMode;
        break;
    case ZTCHAN_UPDATE_PIPE:
        parentPipe = src->parentPipe;
        break;
    case ZTCHAN_UPDATE_OFFSETS:
        flags = src->flags;
        viewOffsetXYZ = src->viewOffsetXYZ;
        viewOffsetHPR = src->viewOffsetHPR;
        viewOffsetMat = src->viewOffsetMat;
        break;
    case ZTCHAN_UPDATE_CULL_PTOPE:
        flags = src->flags;
        cullPtope->copy(src->cullPtope);
        break;
    case ZTCHAN_UPDATE_GSTATE:
        hold(gstate, src->gstate);
        holdTable(gstateTable, src->gstateTable);
        break;
    case ZTCHAN_UPDATE_PWIN:
        parentPWin = src->parentPWin;
        pwinPVChanIndex = src->pwinPVChanIndex;
        break;
    case ZTCHAN_UPDATE_OUTPUT:
        pixScale = src->pixScale;
        projMode = src->projMode;
        minPixScale = src->minPixScale;
        maxPixScale = src->maxPixScale;
        calligEnable = src->calligEnable;
        callig = src->callig;
        break;
    case ZTCHAN_UPDATE_ASD_GROUP:
        asdGroup = src->asdGroup;
        break;
    default:
        ztUpdatable::zt_applyUpdate(src, code);
    }
}

void ztChannel::zt_copyToDraw(const ztUpdatable *from)
{
    const ztChannel *src = static_cast<const ztChannel *>(from);
    // The draw mask and mode come across before the test below, so a channel that was just
    // switched off is seen as off. When it is switched on again, the full copy brings all it
    // missed.
    travMask[ZTTRAV_DRAW] = src->travMask[ZTTRAV_DRAW];
    travMode[ZTTRAV_DRAW] = src->travMode[ZTTRAV_DRAW];
    // A channel that does not draw keeps the rest of its old state.
    if (travMode[ZTTRAV_DRAW] == 0)
        return;
    qv_copyUserDatas(src, 0);
    parentPipe = src->parentPipe;
    share = src->share;
    // Reuses the update case, so the viewport fields are listed in one place; the stress filter
    // below does the same.
    zt_applyUpdate(src, ZTCHAN_UPDATE_VIEWPORT);
    flags = src->flags;
    viewXYZ = src->viewXYZ;
    viewHPR = src->viewHPR;
    viewOffsetXYZ = src->viewOffsetXYZ;
    viewOffsetHPR = src->viewOffsetHPR;
    viewMat = src->viewMat;
    offsetViewMat = src->offsetViewMat;
    viewMatD = src->viewMatD;
    viewDouble = src->viewDouble;
    offsetViewMatD = src->offsetViewMatD;
    viewHPRd = src->viewHPRd;
    viewOffsetMat = src->viewOffsetMat;
    offsetViewVec = src->offsetViewVec;
    lodViewPoint = src->lodViewPoint;
    nearPixDist = src->nearPixDist;
    fovH = src->fovH;
    fovV = src->fovV;
    autoAspect = src->autoAspect;
    baseFrust->copy(src->baseFrust);
    viewFrust->copy(src->viewFrust);
    cullPtope->copy(src->cullPtope);
    worldCullPtope->copy(src->worldCullPtope);

    // The LOD state's contents; the copy keeps its own state, so no new
    // reference is taken frame after frame.
    if (lodState && src->lodState)
        lodState->zt_copy(src->lodState, 0);
    hold(lodStateList, src->lodStateList);
    lodRangeScaleSq = src->lodRangeScaleSq;
    lodStressMult = src->lodStressMult;
    lodStressMultSq = src->lodStressMultSq;
    lodStressPixLimitSq = src->lodStressPixLimitSq;
    lodFovWeight = src->lodFovWeight;
    lodFadeAsked = src->lodFadeAsked;
    lodFade = src->lodFade;
    lodFadeInvHalf = src->lodFadeInvHalf;
    lodFadeSq = src->lodFadeSq;
    zt_applyUpdate(src, ZTCHAN_UPDATE_STRESS_FILTER);
    stress = src->stress;

    for (int i = 1; i < 5; i++)
        travMask[i] = src->travMask[i];
    for (int i = 1; i < 6; i++)
        travMode[i] = src->travMode[i];
    for (int i = 1; i < 7; i++)
        travFunc[i] = src->travFunc[i];
    shareGroup = src->shareGroup;
    statsRequestFrame = src->statsRequestFrame;
    statsMode = src->statsMode;
    statsToDraw = src->statsToDraw;
    appFrame = src->appFrame;
    stressFrame = src->stressFrame;
    scene = src->scene;
    esky = src->esky;

    // Compares the frame stamps so that older data doesn't replace newer: a source stamped 41 is
    // passed over by a copy stamped 42. Equal stamps still copy, because the data may have been
    // rewritten within the frame, and a fresh copy at -1 accepts any stamp from -1 up.
    if (src->chanDataFrame >= chanDataFrame)
        zt_copyChanData(src);

    pwinPVChanIndex = src->pwinPVChanIndex;
    parentPWin = src->parentPWin;
    projMode = src->projMode;
    minPixScale = src->minPixScale;
    maxPixScale = src->maxPixScale;
    pixScale = src->pixScale;
    calligEnable = src->calligEnable;
    callig = src->callig;
    drawStats = src->drawStats;
}

/* ---------------- where the channel draws ---------------- */

ztPipe *ztChannel::nb_getPipe() const
{
    return static_cast<ztPipe *>(_ztChanAppOrCurrent(parentPipe));
}

void ztChannel::nb_getViewport(float *l, float *r, float *b, float *t) const
{
    *l = viewport[0];
    *r = viewport[1];
    *b = viewport[2];
    *t = viewport[3];
}

/* ---------------- channel data ---------------- */

void ztChannel::zt_freeChanData()
{
    // A block set through nb_setChanData() remains the application's and is merely forgotten.
    // Clearing the owned flag below keeps a second call from freeing twice.
    if (chanDataOwned)
        ztMemory::free(chanData);
    chanData = NULL;
    chanDataSize = 0;
    chanDataOwned = 0;
}

void *ztChannel::nb_allocChanData(int size)
{
    if (size < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAllocChanData() Bad size %d.", size);
        return NULL;
    }
    if ((unsigned int)size != chanDataSize) {
        zt_freeChanData();
        const unsigned int n = roundedSize(size);
        // A size of 0 gives NULL without an allocation. On that path, and when the allocation
        // fails, the size stays 0 and the block is marked as not owned.
        chanData = n ? ztMemory::malloc(n, _ztSharedArena) : NULL;
        if (chanData) {
            chanDataSize = n;
            chanDataOwned = 1;
        }
    }
    chanDataFrame = ztGetFrameCount();
    return chanData;
}

void ztChannel::nb_setChanData(void *data, unsigned int size)
{
    // Also clears the owned flag, which is what makes the new pointer the application's to free.
    // The size is kept as given, without rounding.
    zt_freeChanData();
    chanData = data;
    chanDataSize = size;
    chanDataFrame = ztGetFrameCount();
}

void ztChannel::nb_passChanData()
{
    // Writing through the data pointer queues nothing by itself. This call stamps the data with
    // the present frame and queues the update that takes the contents to other copies.
    chanDataFrame = ztGetFrameCount();
    zt_addUpdate(ZTCHAN_UPDATE_DATA);
}

/* ---------------- stages ---------------- */

void ztChannel::nb_setTravFunc(int which, ztChanFuncType func)
{
    if (!funcSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::setTravFunc() Bad traversal type %d",
                 which);
        return;
    }
    // Resolved before it is stored, so this channel and the share group receive the same real
    // callback and the field isn't left NULL.
    if (func == NULL)
        func = defaultFuncs[which];
    travFunc[which] = func;
    zt_addUpdate(ZTCHAN_UPDATE_TRAV);
    // Each callback has its own share bit, so channels can share the cull callback, say, and keep
    // separate draw callbacks.
    zt_forShared(funcShareBits[which], [&](ztChannel *m) {
        m->travFunc[which] = func;
        m->zt_addUpdate(ZTCHAN_UPDATE_TRAV);
    });
}

ztChanFuncType ztChannel::nb_getTravFunc(int which) const
{
    if (!funcSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::getTravFunc() Bad traversal type %d",
                 which);
        return NULL;
    }
    return travFunc[which];
}

void ztChannel::nb_setTravMode(int which, int mode)
{
    if (!modeSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::setTravMode() Bad traversal type %d",
                 which);
        return;
    }
    // Modes stay with this channel; unlike callbacks they aren't passed to the share group.
    travMode[which] = mode;
    // The culler belongs to the shared block, so it is told at once instead of through an update.
    // Mode 7 gives 7 & 2 = 2, sorting allowed; mode 5 gives 0, sorting off.
    if (which == ZTTRAV_CULL)
        shared->culler->zt_setSortAllowed(mode & 2);
    zt_addUpdate(ZTCHAN_UPDATE_TRAV);
}

_ztCuller *ztChannel::zt_getCuller() const { return shared->culler; }

int ztChannel::nb_getTravMode(int which) const
{
    if (!modeSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::getTravMode() Bad traversal type %d",
                 which);
        // Distinct from 0, which is a valid mode: it is what keeps a channel from drawing.
        return -1;
    }
    return travMode[which];
}

void ztChannel::nb_setTravMask(int which, unsigned int mask)
{
    if (which < 0 || which > 4)
        return;
    travMask[which] = mask;
    zt_addUpdate(ZTCHAN_UPDATE_TRAV_MASK);
}

unsigned int ztChannel::nb_getTravMask(int which) const
{
    if (which < 1 || which > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztChannel::getTravMask() Bad traversal type %d",
                 which);
        return 0;
    }
    return travMask[which];
}

// Takes a reference on the new scene, releases the old one.
static void setSceneOf(ztChannel *chan, int &field, ztScene *newScene)
{
    ztUpdatable *s = newScene;
    // Referencing the new scene first means that setting the same scene again can't drop its count
    // to zero in between.
    if (s)
        ztMemory::ref(s);
    // The field holds an id, so the old scene is looked up before it is released; when the lookup
    // finds nothing there is nothing to release.
    if (ztUpdatable *old = _ztChanAppOrCurrent(field))
        ztMemory::unref(old);
    field = s ? s->zt_getztId() : -1;
    chan->zt_addUpdate(ZTCHAN_UPDATE_SCENE);
}

void ztChannel::nb_setScene(ztScene *newScene)
{
    setSceneOf(this, scene, newScene);
    // Each channel in the group goes through the whole exchange, so each holds its own reference
    // and can change scene independently later.
    zt_forShared(ZTCHAN_SHARE_SCENE, [&](ztChannel *m) { setSceneOf(m, m->scene, newScene); });
}

ztScene *ztChannel::nb_getScene() const
{
    return static_cast<ztScene *>(_ztChanAppOrCurrent(scene));
}

// What an earth/sky id resolved to, when it is an earth/sky (the id of a
// destroyed one may have gone to another object).
static ztEarthSky *eskyOf(ztUpdatable *obj)
{
    return obj && obj->isOfType(ztEarthSky::getClassType()) ? static_cast<ztEarthSky *>(obj)
                                                            : NULL;
}

void ztChannel::nb_setESky(ztEarthSky *e) { zt_setESky(e); }

void ztChannel::zt_setESky(ztEarthSky *e)
{
    // Just the id is kept, with no reference taken, so the earth/sky may be destroyed while the
    // channel still names it. That is why both getters pass their lookup through eskyOf().
    esky = e ? e->zt_getztId() : -1;
    zt_addUpdate(ZTCHAN_UPDATE_ESKY);
    zt_forShared(ZTCHAN_SHARE_EARTHSKY, [&](ztChannel *m) {
        m->esky = esky;
        m->zt_addUpdate(ZTCHAN_UPDATE_ESKY);
    });
}

ztEarthSky *ztChannel::nb_getESky() const { return eskyOf(_ztChanAppOrCurrent(esky)); }

ztEarthSky *ztChannel::zt_getESky() const
{
    // Looks in the current buffer alone, which is what drawing needs: nb_clear() uses it to find
    // the earth/sky to draw. No id means no lookup.
    return esky < 0 ? NULL : eskyOf(_ztIdLookup(_ztCurrentBuffer, esky));
}

void ztChannel::nb_setGState(ztGeoState *gs)
{
    hold(gstate, gs);
    zt_addUpdate(ZTCHAN_UPDATE_GSTATE);
    // Every sharing channel takes its own reference through hold(), so one of them can later drop
    // the state without affecting the others.
    zt_forShared(ZTCHAN_SHARE_GSTATE, [&](ztChannel *m) {
        hold(m->gstate, gs);
        m->zt_addUpdate(ZTCHAN_UPDATE_GSTATE);
    });
}

void ztChannel::nb_setGStateTable(ztList *table)
{
    holdTable(gstateTable, table);
    zt_addUpdate(ZTCHAN_UPDATE_GSTATE);
    // The table uses the same share bit and update code as the single geometry state, so the two
    // are shared, and travel, together.
    zt_forShared(ZTCHAN_SHARE_GSTATE, [&](ztChannel *m) {
        holdTable(m->gstateTable, table);
        m->zt_addUpdate(ZTCHAN_UPDATE_GSTATE);
    });
}

void ztChannel::nb_setLODStateList(ztList *list)
{
    // Not passed to a share group; it reaches the other copies with the rest of the LOD settings.
    hold(lodStateList, list);
    zt_addUpdate(ZTCHAN_UPDATE_LOD);
}

/* ---------------- stress ---------------- */

void ztChannel::nb_setStressFilter(float frac, float low, float high, float scale, float max)
{
    // All five values are checked before any is stored, so a refused call leaves the filter as it
    // was.
    if (!zt::finiteArgs(this, "nb_setStressFilter", frac, low, high, scale, max))
        return;
    stressFrac = frac;
    // Limits given the wrong way round are swapped: low 0.9 and high 0.5 are stored as 0.5 and
    // 0.9. The rest of the code can rely on stressLow not exceeding stressHigh.
    stressLow = low <= high ? low : high;
    stressHigh = low <= high ? high : low;
    stressScale = scale;
    stressMax = max;
    zt_addUpdate(ZTCHAN_UPDATE_STRESS_FILTER);
    // The group receives the limits, scale and maximum but not the fraction, which each channel
    // keeps for itself.
    zt_forShared(ZTCHAN_SHARE_STRESS, [&](ztChannel *m) {
        m->stressLow = stressLow;
        m->stressHigh = stressHigh;
        m->stressScale = stressScale;
        m->stressMax = stressMax;
        m->zt_addUpdate(ZTCHAN_UPDATE_STRESS_FILTER);
    });
}

void ztChannel::nb_getStressFilter(float *frac, float *low, float *high, float *scale,
                                   float *max) const
{
    *frac = stressFrac;
    *low = stressLow;
    *high = stressHigh;
    *scale = stressScale;
    *max = stressMax;
}

void ztChannel::nb_setStress(float s)
{
    // A stress that is not a number would never be filtered back.
    if (!zt::finiteArgs(this, "nb_setStress", s))
        return;
    stress = s;
    // Marks the stress as set by hand. The flag and the value travel in the same update, so a copy
    // doesn't see one without the other.
    stressManual = 1;
    zt_addUpdate(ZTCHAN_UPDATE_STRESS);
}

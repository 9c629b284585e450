// Earth/sky models: the object, its copies and updates, and the
// application's settings.
#include <ztEarthSky.h>
#include <ztBuffer.h>
#include <ztChannel.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>

#include "channel/esky.h"
#include "nodes/xform.h"
#include "runtime/classes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <limits.h>
#include <math.h>
#include <string.h>

// Builds a sky, horizon and ground backdrop (the tent) as three indexed quad sets, and stores the
// settings for its colours, cloud and blend layers, fogs and fog texture. A setter writes its
// field and queues an update code with zt_addUpdate; zt_applyUpdate uses that code to pick which
// group of fields to take from another copy of the object. Copies point to the same tent, arrays
// and fog objects, and shared counts the copies so that the last destructor frees them.
// zt_construct runs the same setters, so shared and the tent colours must exist before it calls
// them.
ztType *ztEarthSky::classType = NULL;

namespace {


// Each list holds two quads of four indices into the 12 tent coordinates. Neighbouring parts reuse
// vertices so that no gap opens between them: sky and horizon meet at 2, 3, 8 and 9, horizon and
// ground at 4, 5, 10 and 11.
const uint16_t skyCoordIndex[8] = {0, 1, 2, 3, 1, 0, 8, 9};
const uint16_t horizonCoordIndex[8] = {3, 2, 4, 5, 9, 8, 10, 11};
const uint16_t groundCoordIndex[8] = {6, 7, 5, 4, 11, 10, 7, 6};

// A colour selector's slot of the tent (kClearSlot: the clear colour; -1:
// no colour).
const int kClearSlot = 8;
int colorSlot(int which)
{
    // A slot from 0 to 6 is a row of tentColors. kClearSlot lies one past its last row, 7, so
    // callers must test for it and use clearColor instead of indexing with it.
    switch (which) {
    case ZTESKY_COLOR_ZENITH:
        return 0;
    case ZTESKY_COLOR_SKY_LOW:
        return 1;
    case ZTESKY_COLOR_HORIZON:
        return 2;
    case ZTESKY_COLOR_GROUND_BELOW:
        return 3;
    case ZTESKY_COLOR_GROUND_EDGE:
        return 4;
    case ZTESKY_CLOUD_TOP:
        return 5;
    case ZTESKY_CLOUD_BOTTOM:
        return 6;
    case ZTESKY_COLOR_CLEAR:
        return kClearSlot;
    default:
        return -1;
    }
}

// The update that carries a colour slot.
int colorUpdate(int slot)
{
    using namespace zt;
    // Indexed by slots 0 to 6 only. colorSlot has no selector for slot 7, and a caller has to turn
    // away -1 before coming here.
    static const int codes[] = {ESKY_UPDATE_SKY_COLORS,    ESKY_UPDATE_SKY_COLORS,
                                ESKY_UPDATE_HORIZON_COLOR, ESKY_UPDATE_GROUND_COLORS,
                                ESKY_UPDATE_GROUND_COLORS, ESKY_UPDATE_CLOUD_COLORS,
                                ESKY_UPDATE_CLOUD_COLORS};
    return slot == kClearSlot ? ESKY_UPDATE_CLEAR_COLOR : codes[slot];
}

// A block of the shared arena that this earth/sky holds a reference on.
template <class T>
T *newBlock(size_t count)
{
    // calloc zeroes the block, so the tent coordinates start at the origin and the lock word at 0.
    // The reference taken here is the one that unrefDelete gives back in the destructor.
    void *p = ztMemory::calloc((unsigned int)count, sizeof(T), NULL);
    ztMemory::ref(p);
    return static_cast<T *>(p);
}

void setFlag(unsigned int &flags, unsigned int bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

// Checks an array argument: a negative count, or NULL with a count above
// 0, is refused with a warning.
bool arrayArgs(const char *who, int n, const void *array)
{
    if (n < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Bad count %d.", who, n);
        return false;
    }
    if (n > 0 && array == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() NULL array for %d entries.", who, n);
        return false;
    }
    // A count of 0 passes even with a NULL array, which is how a caller empties a list. The
    // setters therefore skip their memcpy when n is 0.
    return true;
}

// The horizon angle held within what the tent can draw: the band rises
// from the horizontal (0 degrees), and its foot, tan(angle) times the far
// distance nearer than the sky's foot (0.95 times the far distance ahead
// of an eye at height 0), comes no nearer than the eye: at most
// atan(0.95). A value held is reported.
float holdHorizonAngle(float degrees)
{
    // atan(0.95) is about 43.53 degrees, so 60 comes back as 43.53, -5 as 0, and 10 unchanged with
    // no warning. NaN fails both comparisons and would come back as NaN, which is why nb_setAttr
    // calls finiteArgs first.
    const float most = (float)(atan(0.95) * 180.0 / M_PI);
    const float held = degrees < 0.0f ? 0.0f : degrees > most ? most : degrees;
    if (held != degrees)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyAttr() Horizon angle %g held at %g.",
                 (double)degrees, (double)held);
    return held;
}

} // namespace

// Resizes one of the shared arrays to n elements of `size` bytes (freed
// for 0), keeping its contents; false when it cannot be had.
bool zt::eskyResize(void *&array, size_t n, size_t size, const char *who)
{
    if (n == 0) {
        ztMemory::unrefDelete(array);
        array = NULL;
        return true;
    }
    // The allocator takes its size as an unsigned int, so the product n * size must fit in one.
    // Dividing avoids overflowing in the test itself: with 4-byte floats and a 32-bit unsigned
    // int, the most allowed is 1073741823 entries.
    if (n > UINT_MAX / size) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s() %zu entries are more than it can hold.", who,
                 n);
        return false;
    }
    void *p = array ? ztMemory::realloc(array, (unsigned int)(n * size))
                    : ztMemory::malloc((unsigned int)(n * size), NULL);
    // array has not been assigned yet, so on failure the caller's pointer keeps its old value.
    if (p == NULL)
        return false;
    // Only a first allocation takes a reference. A block that was resized had its reference taken
    // when it was first made, and a second one would keep unrefDelete from freeing it.
    if (array == NULL)
        ztMemory::ref(p);
    array = p;
    return true;
}

void ztEarthSky::init()
{
    // Both zt_construct and the copy constructor call this for each new object, so every call
    // after the first has to return without registering the class again.
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_EARTH_SKY);
}

ZT_CLASS_INIT(ZT_CLASS_EARTH_SKY, ztEarthSky::init)

ztEarthSky::ztEarthSky() : ztUpdatable(_ztCurrentBuffer)
{
    // The object is fully built before it enters the current buffer's update list. The constructor
    // that takes a buffer leaves that step out; zt_updateBufferList performs it on request.
    zt_construct();
    _ztCurrentBuffer->zt_updateList(this, 1);
}

ztEarthSky::ztEarthSky(ztBuffer *buffer) : ztUpdatable(buffer) { zt_construct(); }

// Copies the field block as it stands, pointers included, so the new object uses the same tent,
// arrays and fog objects as src. Raising shared->copies is what keeps them alive until this copy
// is destroyed too. The visFrame and visChannel values belong to src, so they start afresh here.
ztEarthSky::ztEarthSky(const ztEarthSky *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), _ztESkyFields(*src)
{
    init();
    setType(classType);
    visFrame = 0;
    visChannel = NULL;
    shared->copies++;
}

void ztEarthSky::zt_construct()
{
    init();
    setType(classType);
    // shared comes first because it holds what belongs to all copies together: their count, the
    // fog references, the tent's state and the resizable arrays.
    shared = new _ztESkyShared;
    layerFog = new ztFog();
    ztMemory::ref(layerFog);
    layerFog->setFogType(GL_EXP2);
    groundFog = distantFog = cloudFog = curFog = NULL;
    layerFlags = 0;
    cloudPos = visState = 0;

    tentCoords = newBlock<ztVec3>(12);
    // Eight rows of four floats. The blocks must be allocated before the colour loop below, since
    // nb_setColor writes straight into these rows.
    tentColors = reinterpret_cast<float(*)[4]>(newBlock<float>(8 * 4));
    uint16_t **lists[6] = {&skyIndex,      &horizonIndex,      &groundIndex,
                           &skyColorIndex, &horizonColorIndex, &groundColorIndex};
    for (uint16_t **l : lists)
        *l = newBlock<uint16_t>(8);

    // The first number of each row is the colour selector, stored as a float and cast back for
    // nb_setColor; the other four are red, green, blue and alpha.
    static const float colors[][5] = {
        {ZTESKY_COLOR_ZENITH, 0, 0, 0.44f, 1},     {ZTESKY_COLOR_SKY_LOW, 0, 0.4f, 0.7f, 1},
        {ZTESKY_COLOR_HORIZON, 0.8f, 0.8f, 1, 1},  {ZTESKY_COLOR_GROUND_BELOW, 0.5f, 0.3f, 0, 1},
        {ZTESKY_COLOR_GROUND_EDGE, 0.4f, 0.2f, 0, 1}, {ZTESKY_COLOR_CLEAR, 0, 0, 0, 1},
        {ZTESKY_CLOUD_BOTTOM, 0.8f, 0.8f, 0.8f, 1}, {ZTESKY_CLOUD_TOP, 0.8f, 0.8f, 0.8f, 1}};
    for (const float *c : colors)
        nb_setColor((int)c[0], c[1], c[2], c[3], c[4]);
    tentColors[7][0] = tentColors[7][1] = tentColors[7][2] = tentColors[7][3] = 0;

    nb_setAttr(ZTESKY_GROUND_HEIGHT, 0);
    nb_setAttr(ZTESKY_HORIZON_ANGLE, 10);
    nb_setMode(ZTESKY_FOG_TEXTURE_PASS, 0);
    // Both heights need a value before the table below runs, because setting either one compares
    // it with the other to decide the cloud flag.
    cloudTop = cloudBottom = 0;
    // The order matters, since each layer flag is worked out when its height is set. Cloud top
    // 20000 against bottom 0 turns clouds on, then bottom 20000 turns them off again, so there is
    // no cloud layer by default. The blends come after the clouds they are compared with: 25000 is
    // above the cloud top and 15000 below the cloud bottom, so both blend flags end up on.
    static const float attrs[][2] = {
        {ZTESKY_ATMOSPHERE_TOP, 30000},  {ZTESKY_CLOUD_TOP, 20000},
        {ZTESKY_CLOUD_BOTTOM, 20000},    {ZTESKY_UPPER_BLEND_TOP, 25000},
        {ZTESKY_LOWER_BLEND_BOTTOM, 15000}, {ZTESKY_GROUND_FOG_TOP, 1000},
        {ZTESKY_GROUND_FOG_FULL, -1},    {ZTESKY_PROFILE_BASE, 0},
        {ZTESKY_FOG_TEXTURE_TOP, 30000}, {ZTESKY_FOG_TEXTURE_BOTTOM, 0},
        {ZTESKY_FOG_TEXTURE_NEAR, 0},    {ZTESKY_FOG_TEXTURE_FAR, 10000}};
    for (const float *a : attrs)
        nb_setAttr((int)a[0], a[1]);
    clearMethod = ZTESKY_CLEAR_PLAIN;
    underCloud = ZTESKY_UNDERCLOUD_TINT;

    // Needs the coordinate, colour and index blocks allocated above, as the quad sets are given
    // their addresses.
    zt_makeTent();

    visFrame = 0;
    visChannel = NULL;
    userFogTex = NULL;
    fogImage = NULL;
    fogImageSize = 0;
    secantTable = NULL;
    secantTableSize = 0;
    densities = densityElevs = fogTexElevs = fogTexElevsQ = NULL;
    densityCount = fogTexElevCount = 0;
    colorTable = NULL;
    colorTableCount = 0;

    fogTex = new ztTexture();
    ztMemory::ref(fogTex);
    fogTex->setFilter(ZTTEX_MINFILTER, ZTTEX_BILINEAR);
    // An intensity texture uses its single value for red, green, blue and alpha alike, so one
    // GL_RED component per texel is enough, and GL_MODULATE scales both the colour and the alpha
    // of what is drawn.
    fogTex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_INTENSITY);
    fogTex->setFormat(ZTTEX_EXTERNAL_FORMAT, GL_RED);
    fogTex->setRepeat(GL_TEXTURE_WRAP_S, GL_CLAMP);
    fogTex->setRepeat(GL_TEXTURE_WRAP_T, GL_CLAMP);
    fogTex->setRepeat(GL_TEXTURE_WRAP_R, GL_CLAMP);
    fogTexEnv = new ztTexEnv();
    ztMemory::ref(fogTexEnv);
    fogTexEnv->setMode(GL_MODULATE);
    fogTexGen = new ztTexGen();
    ztMemory::ref(fogTexGen);
    fogTexGen->setMode(0, ZTTG_EYE_LINE_IDENT);
    fogTexGen->setMode(1, ZTTG_EYE_PLANE_IDENT);

    fogMtl = new ztMaterial();
    ztMemory::ref(fogMtl);
    fogMtl->setSide(ZTMTL_BOTH);
    // White ambient here times the white ambient of the light model below gives 1 x 1 = 1 in each
    // channel, so the ambient term alone is full white without any light source. The colour mode
    // is off so that vertex colours do not replace the material's.
    fogMtl->setColor(ZTMTL_AMBIENT, 1, 1, 1);
    fogMtl->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_OFF);
    fogLModel = new ztLightModel();
    ztMemory::ref(fogLModel);
    fogLModel->setAmbient(1, 1, 1);

    visLock = newBlock<int>(1);
}

void ztEarthSky::zt_makeTent()
{
    ztGeoState *gs = new ztGeoState();
    ztMemory::ref(gs);
    shared->tentGState = gs;
    // Lighting, texture, transparency and the rest are switched off so that the tent shows just
    // its vertex colours, blended across each quad by Gouraud shading. With culling off, a quad is
    // drawn whichever way its winding faces.
    gs->setMode(ZTSTATE_ENLIGHTING, 0);
    gs->setMode(ZTSTATE_ENTEXTURE, 0);
    gs->setMode(ZTSTATE_ENWIREFRAME, 0);
    gs->setMode(ZTSTATE_ENHIGHLIGHTING, 0);
    gs->setMode(ZTSTATE_ENCOLORTABLE, 0);
    gs->setMode(ZTSTATE_ENLPOINTSTATE, 0);
    gs->setMode(ZTSTATE_ENTEXGEN, 0);
    gs->setMode(ZTSTATE_TRANSPARENCY, ZTTR_OFF);
    gs->setMode(ZTSTATE_CULLFACE, ZTCF_OFF);
    gs->setMode(ZTSTATE_ALPHAFUNC, GL_ALWAYS);
    gs->setMode(ZTSTATE_DECAL, ZTDECAL_OFF);
    gs->setMode(ZTSTATE_SHADEMODEL, ZTSM_GOURAUD);

    memcpy(skyIndex, skyCoordIndex, sizeof skyCoordIndex);
    memcpy(horizonIndex, horizonCoordIndex, sizeof horizonCoordIndex);
    memcpy(groundIndex, groundCoordIndex, sizeof groundCoordIndex);
    // Fills the three colour index lists before the quad sets below are pointed at them.
    zt_setColors(1, 1, 1);

    ztGeoSet **parts[3] = {&skyGSet, &horizonGSet, &groundGSet};
    uint16_t *coordLists[3] = {skyIndex, horizonIndex, groundIndex};
    uint16_t *colorLists[3] = {skyColorIndex, horizonColorIndex, groundColorIndex};
    // The three sets share one coordinate array, one colour array and one state, and differ only
    // in their index lists. Two quads use up exactly the 8 entries of each list.
    for (int i = 0; i < 3; i++) {
        ztGeoSet *g = new ztGeoSet();
        ztMemory::ref(g);
        g->setGState(gs);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, tentCoords, coordLists[i]);
        g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, tentColors, colorLists[i]);
        g->setPrimType(ZTGS_QUADS);
        g->setNumPrims(2);
        *parts[i] = g;
    }
}

// Puts back the standard colour slots for each part whose flag is nonzero and leaves the others
// alone. Each list runs in step with the part's coordinate list: the second ground quad starts at
// its edge vertices 11 and 10, so it reads 4, 4, 3, 3 where the first reads 3, 3, 4, 4. Horizon
// and ground share vertices but use slots 2 and 4 there, which gives a sharp colour change along
// that line.
void ztEarthSky::zt_setColors(int sky, int horizon, int ground)
{
    static const uint16_t skyColors[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    static const uint16_t horizonColors[8] = {1, 1, 2, 2, 1, 1, 2, 2};
    static const uint16_t groundColors[8] = {3, 3, 4, 4, 4, 4, 3, 3};
    if (sky)
        memcpy(skyColorIndex, skyColors, sizeof skyColors);
    if (horizon)
        memcpy(horizonColorIndex, horizonColors, sizeof horizonColors);
    if (ground)
        memcpy(groundColorIndex, groundColors, sizeof groundColors);
}

ztEarthSky::~ztEarthSky()
{
    if (--shared->copies > 0)
        return;
    // Channels that show it let go; the last copy frees what the copies
    // share.
    ztChannel::zt_forget(zt_getztId());
    // The application's fogs only get their reference back through unref, while the objects the
    // model made itself go through unrefDelete.
    for (ztFog *fog : shared->fogRefs)
        ztMemory::unref(fog);
    // The quad sets go before the state, coordinates, colours and index lists they point to.
    ztMemory::unrefDelete(skyGSet);
    ztMemory::unrefDelete(horizonGSet);
    ztMemory::unrefDelete(groundGSet);
    ztMemory::unrefDelete(shared->tentGState);
    // The resizable arrays are taken from shared rather than from this copy's own fields, because
    // eskyResize records the current address there.
    void *blocks[] = {tentCoords,   tentColors,        skyIndex,         horizonIndex,
                      groundIndex,  skyColorIndex,     horizonColorIndex, groundColorIndex,
                      visLock,      shared->densities, shared->densityElevs,
                      shared->fogTexElevs, shared->fogTexElevsQ, shared->colorTable,
                      shared->secantTable};
    for (void *b : blocks)
        ztMemory::unrefDelete(b);
    ztObject *objects[] = {layerFog, fogTex, fogTexEnv, fogTexGen, fogMtl, fogLModel};
    for (ztObject *o : objects)
        ztMemory::unrefDelete(o);
    ztMemory::unrefDelete(shared->fogImage);
    delete shared;
}

ztUpdatable *ztEarthSky::zt_bufferClone(ztBuffer *buffer)
{
    return new ((void *)NULL) ztEarthSky(this, buffer);
}

void ztEarthSky::zt_copyToDraw(const ztUpdatable *src)
{
    if (src == NULL || src == this)
        return;
    // Assigns the whole field block in one step, whatever updates are pending. The copy count
    // stays the same, since both objects were counted when they were made.
    static_cast<_ztESkyFields &>(*this) = *static_cast<const ztEarthSky *>(src);
}

void ztEarthSky::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

// Each code moves a whole group of fields, so several changes within one group can arrive in any
// order with the same result. Codes not handled here belong to the base class.
void ztEarthSky::zt_applyUpdate(const ztUpdatable *from, int code)
{
    if (from == this)
        return;
    const ztEarthSky *s = static_cast<const ztEarthSky *>(from);
    switch (code) {
    case zt::ESKY_UPDATE_HORIZON_ANGLE:
        horizonAngle = s->horizonAngle;
        break;
    case zt::ESKY_UPDATE_GROUND_HEIGHT:
        groundHeight = s->groundHeight;
        break;
    case zt::ESKY_UPDATE_MODES:
        clearMethod = s->clearMethod;
        underCloud = s->underCloud;
        break;
    case zt::ESKY_UPDATE_SKY_COLORS:
        memcpy(tentColors[0], s->tentColors[0], 2 * sizeof tentColors[0]);
        break;
    case zt::ESKY_UPDATE_HORIZON_COLOR:
        memcpy(tentColors[2], s->tentColors[2], sizeof tentColors[0]);
        break;
    case zt::ESKY_UPDATE_GROUND_COLORS:
        memcpy(tentColors[3], s->tentColors[3], 2 * sizeof tentColors[0]);
        break;
    case zt::ESKY_UPDATE_CLEAR_COLOR:
        memcpy(clearColor, s->clearColor, sizeof clearColor);
        break;
    case zt::ESKY_UPDATE_CLOUD_COLORS:
        memcpy(tentColors[5], s->tentColors[5], 2 * sizeof tentColors[0]);
        break;
    // layerFlags is worked out by comparing these heights, so it travels with them and the
    // receiving copy need not work it out again.
    case zt::ESKY_UPDATE_LAYERS:
        layerFlags = s->layerFlags;
        cloudTop = s->cloudTop;
        cloudBottom = s->cloudBottom;
        upperBlendTop = s->upperBlendTop;
        lowerBlendBottom = s->lowerBlendBottom;
        groundFogTop = s->groundFogTop;
        groundFogFull = s->groundFogFull;
        profileBase = s->profileBase;
        atmosphereTop = s->atmosphereTop;
        break;
    case zt::ESKY_UPDATE_FOGS:
        groundFog = s->groundFog;
        distantFog = s->distantFog;
        cloudFog = s->cloudFog;
        break;
    // Only addresses and counts are copied here, not array contents. The elevation and colour
    // tables carry both together, because a change of count can also move the array.
    case zt::ESKY_UPDATE_FOG_TEXTURE:
        fogTexPass = s->fogTexPass;
        fogTex = s->fogTex;
        fogTexEnv = s->fogTexEnv;
        fogTexGen = s->fogTexGen;
        userFogTex = s->userFogTex;
        fogTexElevCount = s->fogTexElevCount;
        fogTexElevs = s->fogTexElevs;
        fogTexElevsQ = s->fogTexElevsQ;
        fogTexTop = s->fogTexTop;
        fogTexBottom = s->fogTexBottom;
        fogTexNear = s->fogTexNear;
        fogTexFar = s->fogTexFar;
        colorTableCount = s->colorTableCount;
        colorTable = s->colorTable;
        fogImage = s->fogImage;
        fogMtl = s->fogMtl;
        fogLModel = s->fogLModel;
        break;
    default:
        ztUpdatable::zt_applyUpdate(from, code);
    }
}

void ztEarthSky::zt_write(FILE *f, int depth, unsigned int, unsigned int) const
{
    // One tab at least, and one more for every two levels: depth 0 and 1 give 1 tab, depth 4 gives
    // 3.
    const int tabs = depth / 2 + 1;
    for (int i = 0; i < tabs; i++)
        fputc('\t', f);
    fprintf(f, "%d:EarthSky\n", depth);
}

/* ---------------- modes, attributes, colours ---------------- */

void ztEarthSky::nb_setMode(int mode, int value)
{
    bool good;
    switch (mode) {
    case ZTESKY_CLEAR_METHOD:
        // ZTESKY_CLEAR_SKY_OVER_COLOR is tested by itself in addition to the range from FAST to
        // FULL_TENT.
        good = (value >= ZTESKY_CLEAR_FAST && value <= ZTESKY_CLEAR_FULL_TENT) ||
               value == ZTESKY_CLEAR_SKY_OVER_COLOR;
        if (good)
            clearMethod = value;
        break;
    case ZTESKY_UNDERCLOUD:
        good = value == ZTESKY_UNDERCLOUD_TINT;
        if (good)
            underCloud = value;
        break;
    case ZTESKY_FOG_TEXTURE_PASS:
        good = value == 0 || value == 1;
        if (good)
            fogTexPass = value;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyMode() Bad mode %d", mode);
        return;
    }
    // A refused value leaves the field as it was, so the update queued below just carries the old
    // setting again. An unknown mode has already returned without queuing one.
    if (!good)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyMode() Bad value %d for mode %d", value, mode);
    zt_addUpdate(mode == ZTESKY_FOG_TEXTURE_PASS ? zt::ESKY_UPDATE_FOG_TEXTURE : zt::ESKY_UPDATE_MODES);
}

int ztEarthSky::nb_getMode(int mode) const
{
    if (mode == ZTESKY_CLEAR_METHOD)
        return clearMethod;
    if (mode == ZTESKY_UNDERCLOUD)
        return underCloud;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyMode() Bad mode %d", mode);
    return -1;
}

void ztEarthSky::nb_setAttr(int attr, float value)
{
    // Most attributes here describe layers, so that is the default code; the horizon, ground
    // height and fog texture cases replace it with their own.
    int code = zt::ESKY_UPDATE_LAYERS;
    switch (attr) {
    case ZTESKY_CLOUD_TOP:
        cloudTop = value;
        // The layer exists only while its top is strictly above its bottom. Setting both to the
        // same height is therefore the way to turn clouds off.
        setFlag(layerFlags, ZTESKY_F_CLOUDS, cloudTop > cloudBottom);
        break;
    case ZTESKY_CLOUD_BOTTOM:
        cloudBottom = value;
        setFlag(layerFlags, ZTESKY_F_CLOUDS, cloudTop > cloudBottom);
        break;
    case ZTESKY_UPPER_BLEND_TOP:
        upperBlendTop = value;
        setFlag(layerFlags, ZTESKY_F_UPPER_BLEND, upperBlendTop > cloudTop);
        break;
    case ZTESKY_LOWER_BLEND_BOTTOM:
        lowerBlendBottom = value;
        setFlag(layerFlags, ZTESKY_F_LOWER_BLEND, lowerBlendBottom < cloudBottom);
        break;
    case ZTESKY_GROUND_FOG_TOP:
        groundFogTop = value;
        break;
    case ZTESKY_GROUND_FOG_FULL:
        groundFogFull = value;
        break;
    case ZTESKY_PROFILE_BASE:
        profileBase = value;
        break;
    case ZTESKY_ATMOSPHERE_TOP:
        atmosphereTop = value;
        break;
    case ZTESKY_HORIZON_ANGLE:
        // Checked before anything is stored, so a refused value leaves the old angle in place and
        // queues no update.
        if (!zt::finiteArgs(this, "nb_setAttr", value))
            return;
        horizonAngle = holdHorizonAngle(value);
        code = zt::ESKY_UPDATE_HORIZON_ANGLE;
        break;
    case ZTESKY_GROUND_HEIGHT:
        if (!zt::finiteArgs(this, "nb_setAttr", value))
            return;
        groundHeight = value;
        code = zt::ESKY_UPDATE_GROUND_HEIGHT;
        break;
    case ZTESKY_FOG_TEXTURE_TOP:
        fogTexTop = value;
        code = zt::ESKY_UPDATE_FOG_TEXTURE;
        break;
    case ZTESKY_FOG_TEXTURE_BOTTOM:
        fogTexBottom = value;
        code = zt::ESKY_UPDATE_FOG_TEXTURE;
        break;
    case ZTESKY_FOG_TEXTURE_NEAR:
        fogTexNear = value;
        code = zt::ESKY_UPDATE_FOG_TEXTURE;
        break;
    case ZTESKY_FOG_TEXTURE_FAR:
        fogTexFar = value;
        code = zt::ESKY_UPDATE_FOG_TEXTURE;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyAttr() Bad attribute %d.", attr);
        return;
    }
    zt_addUpdate(code);
}

float ztEarthSky::nb_getAttr(int attr) const
{
    switch (attr) {
    case ZTESKY_CLOUD_TOP:
        return cloudTop;
    case ZTESKY_CLOUD_BOTTOM:
        return cloudBottom;
    case ZTESKY_UPPER_BLEND_TOP:
        return upperBlendTop;
    case ZTESKY_LOWER_BLEND_BOTTOM:
        return lowerBlendBottom;
    case ZTESKY_GROUND_FOG_TOP:
        return groundFogTop;
    case ZTESKY_HORIZON_ANGLE:
        return horizonAngle;
    case ZTESKY_GROUND_HEIGHT:
        return groundHeight;
    case ZTESKY_FOG_TEXTURE_TOP:
        return fogTexTop;
    case ZTESKY_FOG_TEXTURE_BOTTOM:
        return fogTexBottom;
    case ZTESKY_FOG_TEXTURE_NEAR:
        return fogTexNear;
    case ZTESKY_FOG_TEXTURE_FAR:
        return fogTexFar;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyAttr() Bad attribute %d.", attr);
        // -1 can also be a value that was really set, for example a cloud height, so only the
        // warning tells an unknown attribute apart.
        return -1.0f;
    }
}

void ztEarthSky::nb_setColor(int which, float r, float g, float b, float a)
{
    const int slot = colorSlot(which);
    if (slot < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyColor() Bad color type %d.", which);
        return;
    }
    // For example, ZTESKY_CLOUD_TOP gives slot 5, so row 5 of tentColors is written and
    // ESKY_UPDATE_CLOUD_COLORS is queued. Components are stored as given, without clamping to
    // 0..1.
    float *c = slot == kClearSlot ? clearColor : tentColors[slot];
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    zt_addUpdate(colorUpdate(slot));
}

void ztEarthSky::nb_getColor(int which, float *r, float *g, float *b, float *a) const
{
    const int slot = colorSlot(which);
    if (slot < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyColor() Bad color type %d.", which);
        // The outputs are left untouched for an unknown selector, so a caller should not rely on
        // them after the warning.
        return;
    }
    const float *c = slot == kClearSlot ? clearColor : tentColors[slot];
    // Any of the four pointers may be NULL when the caller does not want that component.
    float *out[4] = {r, g, b, a};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = c[i];
}

/* ---------------- fogs ---------------- */

void ztEarthSky::nb_setFog(int which, ztFog *fog)
{
    ztFog **field;
    int ref;
    switch (which) {
    case ZTESKY_GROUND_FOG:
        field = &groundFog;
        ref = 0;
        setFlag(layerFlags, ZTESKY_F_GROUND_FOG, fog != NULL);
        break;
    case ZTESKY_DISTANT_FOG:
        field = &distantFog;
        ref = 1;
        setFlag(layerFlags, ZTESKY_F_DISTANT_FOG, fog != NULL);
        break;
    case ZTESKY_CLOUD_FOG:
        field = &cloudFog;
        ref = 2;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyFog() Bad fog type (%ld)\n", (long)which);
        return;
    }
    // The new fog is referenced before the old one is released, so setting the same fog again
    // never drops its count in between. The reference sits in shared, one per fog kind, and is
    // held once for all copies together.
    ztMemory::ref(fog);
    ztMemory::unref(shared->fogRefs[ref]);
    shared->fogRefs[ref] = fog;
    *field = fog;
    zt_addUpdate(zt::ESKY_UPDATE_FOGS);
}

ztFog *ztEarthSky::nb_getFog(int which) const
{
    switch (which) {
    case ZTESKY_GROUND_FOG:
        return groundFog;
    case ZTESKY_DISTANT_FOG:
        return distantFog;
    case ZTESKY_CLOUD_FOG:
        return cloudFog;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztESkyFog() Bad fog type (%ld)\n", (long)which);
        return NULL;
    }
}

/* ---------------- fog-texture settings ---------------- */

void ztEarthSky::nb_setFogTexture(ztTexture *tex)
{
    // Only the pointer is kept and no reference is taken here, so the caller has to keep the
    // texture alive while it is set.
    userFogTex = tex;
    zt_addUpdate(zt::ESKY_UPDATE_FOG_TEXTURE);
}

void ztEarthSky::nb_setFogDensities(int n, const float *heights, const float *dens)
{
    static const char who[] = "ztESkyFogDensities";
    if (!arrayArgs(who, n, heights) || !arrayArgs(who, n, dens))
        return;
    // The blocks are reused when the count is unchanged, and the new values simply overwrite the
    // old ones.
    if (n != densityCount || shared->densities == NULL) {
        if (!zt::eskyResize(shared->densityElevs, (size_t)n, sizeof(float), who) ||
            !zt::eskyResize(shared->densities, (size_t)n, sizeof(float), who))
            return;
    }
    densityElevs = static_cast<float *>(shared->densityElevs);
    densities = static_cast<float *>(shared->densities);
    // The values are copied, so the caller may release its own arrays afterwards.
    if (n > 0) {
        memcpy(densityElevs, heights, (size_t)n * sizeof(float));
        memcpy(densities, dens, (size_t)n * sizeof(float));
    }
    densityCount = n;
    zt_addUpdate(zt::ESKY_UPDATE_FOG_TEXTURE);
}

// Hands out the object's own arrays rather than copies. Setting a different count later may move
// or free them, so the pointers should not be kept across such a call.
void ztEarthSky::nb_getFogDensities(int *n, float **heights, float **dens) const
{
    if (n)
        *n = densityCount;
    if (heights)
        *heights = densityElevs;
    if (dens)
        *dens = densities;
}

void ztEarthSky::nb_setFogTextureElevations(int n, const float *elevations)
{
    static const char who[] = "ztESkyFogTextureElevations";
    if (!arrayArgs(who, n, elevations))
        return;
    if (n != fogTexElevCount || shared->fogTexElevs == NULL) {
        // The second array is kept at the same length as the first, but only the first is given
        // values here.
        if (!zt::eskyResize(shared->fogTexElevs, (size_t)n, sizeof(float), who) ||
            !zt::eskyResize(shared->fogTexElevsQ, (size_t)n, sizeof(float), who))
            return;
    }
    fogTexElevs = static_cast<float *>(shared->fogTexElevs);
    fogTexElevsQ = static_cast<float *>(shared->fogTexElevsQ);
    if (n > 0)
        memcpy(fogTexElevs, elevations, (size_t)n * sizeof(float));
    fogTexElevCount = n;
    zt_addUpdate(zt::ESKY_UPDATE_FOG_TEXTURE);
}

void ztEarthSky::nb_getFogTextureElevations(int *n, float **elevations) const
{
    if (n)
        *n = fogTexElevCount;
    if (elevations)
        *elevations = fogTexElevs;
}

void ztEarthSky::nb_setFogTextureColorTable(int n, const uint8_t *table)
{
    static const char who[] = "ztESkyFogTextureColorTable";
    if (!arrayArgs(who, n, table))
        return;
    if (n != colorTableCount || shared->colorTable == NULL) {
        // Each entry takes 2 bytes, so a table of 256 entries needs 512 bytes from the caller.
        if (!zt::eskyResize(shared->colorTable, (size_t)n, 2, who))
            return;
    }
    colorTable = static_cast<uint8_t *>(shared->colorTable);
    if (n > 0)
        memcpy(colorTable, table, (size_t)n * 2);
    colorTableCount = n;
    zt_addUpdate(zt::ESKY_UPDATE_FOG_TEXTURE);
}

void ztEarthSky::nb_getFogTextureColorTable(int *n, uint8_t **table) const
{
    if (n)
        *n = colorTableCount;
    if (table)
        *table = colorTable;
}

/* ---------------- read-outs ---------------- */

const uint8_t *ztEarthSky::zt_getFogImage(int *size) const
{
    // The size is reported even when there is no image; a newly built object gives 0 and NULL.
    if (size)
        *size = (int)fogImageSize;
    return fogImage;
}

// Parts are numbered in the order zt_makeTent builds them: 0 sky, 1 horizon, 2 ground. The result
// is the live list of 8 colour slots that the quad set reads, or NULL for any other number.
const uint16_t *ztEarthSky::zt_getColorIndex(int part) const
{
    switch (part) {
    case 0:
        return skyColorIndex;
    case 1:
        return horizonColorIndex;
    case 2:
        return groundColorIndex;
    default:
        return NULL;
    }
}

// Light sources: the light and its effects, the cull of the light-source
// pass, flattening, copies and deletion, and the shadow map's render.
#include <ztLightSource.h>
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztDispList.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztTraverser.h>

#include "nodes/parentdrops.h"
#include "runtime/classes.h"

#include <GL/gl.h>
#include <cmath>

// Keeps a light with its projected texture, shadow map and fog, and renders the shadow map through
// the projection frustum. Setters change the node in place and queue an update code;
// zt_applyUpdate() carries that group of fields over to another copy of the node. Each node has a
// ztLight of its own, copied by value, while textures, frustum and fog are shared by pointer. The
// cull hands the node to the culler. zt_makeShadowMap() draws into the channel's part of the
// framebuffer and loads the result into the shadow texture, so texture and frustum must be set
// first.
ztType *ztLightSource::classType = NULL;

namespace {

// The texture feature word, determined first when it is not yet.
int texFeatures() { return _ztGetTexType(); }

// The filter token of libqv's textures for a GL filter.
int texFilterOf(int glFilter) { return glFilter == GL_NEAREST ? ZTTEX_POINT : ZTTEX_BILINEAR; }

// The class an attribute must be of.
ztType *attrClass(int which)
{
    // nb_setAttr() rejects unknown attributes before it asks for a class, so the default case
    // stands for ZTLSOURCE_PROJ_FRUSTUM alone.
    switch (which) {
    case ZTLSOURCE_SHADOW_TEXTURE:
    case ZTLSOURCE_PROJ_TEXTURE:
        return ztTexture::getClassType();
    case ZTLSOURCE_FOG_OBJECT:
        return ztFog::getClassType();
    default:
        return ztFrustum::getClassType();
    }
}

} // namespace

void ztLightSource::init()
{
    // Safe to call repeatedly: the class record is fetched once, after the base class has been set
    // up.
    if (classType)
        return;
    ztNode::init();
    classType = _ztClassType(ZT_CLASS_LIGHT_SOURCE);
}

ZT_CLASS_INIT(ZT_CLASS_LIGHT_SOURCE, ztLightSource::init)

/* ---------------- construction ---------------- */

ztLightSource::ztLightSource()
    : ztNode(_ztCurrentBuffer), light(new ztLight), on(1), projMode(0), shadowMode(0),
      fogMode(0), keepShadowMap(0), shadowTex(NULL), shadowSize(256), shadowFilter(GL_LINEAR),
      offsetFactor(1.0f), depthNear(1.0f / 512.0f), intensity(1.0f), projTex(NULL),
      projFrustum(NULL), fog(NULL)
{
    // A light source may be built before the class initialisation has run; setType() below needs
    // the class.
    if (classType == NULL)
        init();
    setType(classType);
    // This reference is the node's own hold on its light; the destructor gives it back.
    ztMemory::ref(light);
    flags |= NEEDS_UPDATE;
    // Enters the new node in the current buffer's update list; zt_updateBufferList() does the
    // same, or the reverse, for a buffer it is given.
    _ztCurrentBuffer->zt_updateList(this, 1);
}

ztLightSource::ztLightSource(const ztLightSource *src, ztBuffer *buffer)
    : ztNode(src, buffer), light(NULL), shadowTex(NULL), projTex(NULL), projFrustum(NULL),
      fog(NULL)
{
    // No init() here: the source node was constructed earlier, and that already set classType.
    setType(classType);
    // Mode 0 makes the light and fills the plain fields, which the initialiser list above leaves
    // unset.
    zt_copy(src, 0);
}

ztLightSource::~ztLightSource()
{
    // The light alone is released here. The textures, frustum and fog are released in
    // checkDelete(), since copies made with mode 0 take those pointers without counting them.
    if (light)
        ztMemory::unrefDelete(light);
}

ztUpdatable *ztLightSource::zt_bufferClone(ztBuffer *buffer)
{
    return new ztLightSource(this, buffer);
}

void ztLightSource::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

int ztLightSource::checkDelete()
{
    // Returns 0 while the node is still referenced and 1 once it is on its way out.
    if (getRef() > 0)
        return 0;
    // A second call for a node already queued must stop here, before the attributes are dropped
    // again.
    if (zt_isDeletionQueued())
        return 1;
    ztNode::checkDelete();
    // Gives back the references that nb_setAttr(), zt_makeShadowTex() or a mode 1 copy took. Each
    // slot is cleared after its release, so that nothing later follows or releases the old
    // pointer.
    for (ztObject **attr : {(ztObject **)&projTex, (ztObject **)&projFrustum, (ztObject **)&fog,
                            (ztObject **)&shadowTex}) {
        if (*attr)
            ztBuffer::unrefDelete(*attr);
        *attr = NULL;
    }
    return 1;
}

/* ---------------- the light ---------------- */

void ztLightSource::zt_lightChanged() { zt_addUpdate(UPDATE_LIGHT); }

void ztLightSource::nb_setColor(int which, float r, float g, float b)
{
    // The setters of the light's values share this pattern: the ztLight is changed directly, then
    // UPDATE_LIGHT is queued so that the node's copies take over the new contents.
    light->setColor(which, r, g, b);
    zt_lightChanged();
}

void ztLightSource::nb_getColor(int which, float *r, float *g, float *b) const
{
    light->getColor(which, r, g, b);
}

void ztLightSource::nb_setAmbient(float r, float g, float b)
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
             "ztLSourceAmbient() is obsolete -- use ztLightColor(lt, ZTLT_AMBIENT, r, g, b)");
    light->setColor(ZTLT_AMBIENT, r, g, b);
    zt_lightChanged();
}

void ztLightSource::nb_getAmbient(float *r, float *g, float *b)
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
             "ztGetLSourceAmbient() is obsolete -- use ztGetLightColor(lt, ZTLT_AMBIENT, r, g, b)");
    light->getColor(ZTLT_AMBIENT, r, g, b);
    zt_lightChanged();
}

void ztLightSource::nb_setPos(float x, float y, float z, float w)
{
    light->setPos(x, y, z, w);
    zt_lightChanged();
}

void ztLightSource::nb_getPos(float *x, float *y, float *z, float *w) const
{
    light->getPos(x, y, z, w);
}

void ztLightSource::nb_setAtten(float c, float l, float q)
{
    light->setAtten(c, l, q);
    zt_lightChanged();
}

void ztLightSource::nb_getAtten(float *c, float *l, float *q) const { light->getAtten(c, l, q); }

void ztLightSource::nb_setSpotDir(float x, float y, float z)
{
    light->setSpotDir(x, y, z);
    zt_lightChanged();
}

void ztLightSource::nb_getSpotDir(float *x, float *y, float *z) const
{
    light->getSpotDir(x, y, z);
}

void ztLightSource::nb_setSpotCone(float a, float b)
{
    light->setSpotCone(a, b);
    zt_lightChanged();
}

void ztLightSource::nb_getSpotCone(float *a, float *b) const { light->getSpotCone(a, b); }

void ztLightSource::nb_setSpotCutoffDelta(float d)
{
    light->setSpotCutoffDelta(d);
    zt_lightChanged();
}

float ztLightSource::nb_getSpotCutoffDelta() const { return light->getSpotCutoffDelta(); }

void ztLightSource::nb_on()
{
    // An update is queued on a real change only; switching on a light that is already on costs
    // nothing.
    if (!on) {
        on = 1;
        zt_addUpdate(UPDATE_MODES);
    }
}

void ztLightSource::nb_off()
{
    if (on) {
        on = 0;
        zt_addUpdate(UPDATE_MODES);
    }
}

/* ---------------- modes, values and attributes ---------------- */

void ztLightSource::nb_setMode(int mode, int value)
{
    uint8_t *flag = NULL;
    switch (mode) {
    case ZTLSOURCE_PROJECTION:
        // Without the feature the call ends here and the mode keeps the value it had.
        if (!(texFeatures() & 0x100)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztLightSource:: \t\t Projective textures are not available on this "
                     "platform");
            return;
        }
        flag = &projMode;
        break;
    case ZTLSOURCE_SHADOW:
        if (!(texFeatures() & ZTTEXT_DEPTH)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztLightSource:: \t\t Shadow textures are not available on this platform");
            return;
        }
        flag = &shadowMode;
        break;
    case ZTLSOURCE_FOG:
        flag = &fogMode;
        break;
    case ZTLSOURCE_KEEP_SHADOW_MAP:
        // Handled apart from the other modes: the value is compared and stored as given, without
        // being reduced to 0 or 1 first.
        if (keepShadowMap != value) {
            keepShadowMap = value;
            zt_addUpdate(UPDATE_MODES);
        }
        return;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightSource::setMode() Unknown mode %d\n", mode);
        return;
    }
    // Reduced to 0 or 1 so that, for example, a call with 5 after one with 1 counts as no change.
    const uint8_t v = value != 0;
    if (*flag != v) {
        *flag = v;
        zt_addUpdate(UPDATE_MODES);
    }
    // Stands outside the change test above on purpose of order: a shadow mode that is already on
    // still gets a texture if its slot was emptied meanwhile. A texture set earlier through
    // nb_setAttr() is kept.
    if (mode == ZTLSOURCE_SHADOW && shadowMode && shadowTex == NULL) {
        zt_makeShadowTex();
        zt_addUpdate(UPDATE_ATTRS);
    }
}

int ztLightSource::nb_getMode(int mode) const
{
    switch (mode) {
    case ZTLSOURCE_PROJECTION:
        return projMode;
    case ZTLSOURCE_SHADOW:
        return shadowMode;
    case ZTLSOURCE_FOG:
        return fogMode;
    case ZTLSOURCE_KEEP_SHADOW_MAP:
        return keepShadowMap;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightSource::getMode() Unknown mode %d\n", mode);
        return -1;
    }
}

void ztLightSource::zt_makeShadowTex()
{
    ztTexture *t = new ztTexture;
    if (t == NULL)
        return;
    // The node's own reference, as nb_setAttr() would take for a texture handed in.
    ztMemory::ref(t);
    t->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    // Size and filter come from the stored values, so nb_setVal() calls made before the texture
    // existed take effect here.
    t->setFilter(ZTTEX_MINFILTER, texFilterOf(shadowFilter));
    t->setFilter(ZTTEX_MAGFILTER, texFilterOf(shadowFilter));
    t->setFormat(ZTTEX_EXTERNAL_FORMAT, GL_DEPTH_COMPONENT);
    t->setFormat(ZTTEX_INTERNAL_FORMAT, GL_DEPTH_COMPONENT);
    t->setFormat(ZTTEX_EXTERNAL_TYPE, GL_UNSIGNED_SHORT);
    // The texels come from the framebuffer, loaded by zt_makeShadowMap(); no image in memory backs
    // this texture.
    t->setLoadMode(ZTTEX_LOAD_SOURCE, ZTTEX_SRC_FRAMEBUFFER);
    t->setLoadOrigin(0, 0, 0);
    t->setLoadOrigin(1, 0, 0);
    t->setLoadSize(shadowSize, shadowSize);
    // The NULL image gives the texture its dimensions without data.
    t->setImage(NULL, 1, shadowSize, shadowSize, 1);
    shadowTex = t;
}

void ztLightSource::nb_setVal(int which, float value)
{
    // The first switch only validates and the second one stores, so a rejected value changes no
    // field and queues no update.
    switch (which) {
    case ZTLSOURCE_SHADOW_FILTER:
    case ZTLSOURCE_SHADOW_SIZE:
        // Converting a float outside the range of int is undefined in C++, so NaN, infinities and
        // magnitudes from 2 to the 31st upwards are refused before the casts below.
        if (!std::isfinite(value) || fabsf(value) >= 2147483648.0f) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztLightSource::setVal() Value %d must be a finite integer, not %f\n", which,
                     (double)value);
            return;
        }
        break;
    case ZTLSOURCE_OFFSET_FACTOR:
    case ZTLSOURCE_DEPTH_NEAR:
    case ZTLSOURCE_INTENSITY:
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightSource::setVal() Unknown value %d\n", which);
        return;
    }
    switch (which) {
    case ZTLSOURCE_SHADOW_FILTER:
        shadowFilter = (int)value;
        // The GL token is what nb_getVal() returns; the texture gets its translation, where
        // whatever is not GL_NEAREST becomes bilinear.
        if (shadowTex) {
            shadowTex->setFilter(ZTTEX_MINFILTER, texFilterOf(shadowFilter));
            shadowTex->setFilter(ZTTEX_MAGFILTER, texFilterOf(shadowFilter));
        }
        break;
    case ZTLSOURCE_SHADOW_SIZE: {
        const int n = (int)value;
        // A power of two has a single bit set, so n & (n - 1) clears it to 0: 256 & 255 is 0 and
        // passes, while 300 & 299 is 296 and is refused. The fraction is cut off first, so 256.7
        // counts as 256.
        if (n <= 0 || (n & (n - 1)) != 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztLightSource::setVal() Shadow size must be power of 2, not %.2f\n",
                     (double)value);
            return;
        }
        shadowSize = n;
        // An existing texture must follow the new size, because zt_makeShadowMap() derives its
        // rectangle from shadowSize and not from the texture.
        if (shadowTex) {
            shadowTex->setLoadSize(n, n);
            shadowTex->setImage(NULL, 1, n, n, 1);
        }
        break;
    }
    case ZTLSOURCE_OFFSET_FACTOR:
        offsetFactor = value;
        break;
    case ZTLSOURCE_DEPTH_NEAR:
        depthNear = value;
        break;
    // Just ZTLSOURCE_INTENSITY can arrive here, as the first switch has turned unknown values
    // away.
    default:
        intensity = value;
        break;
    }
    zt_addUpdate(UPDATE_ATTRS);
}

float ztLightSource::nb_getVal(int which) const
{
    switch (which) {
    case ZTLSOURCE_SHADOW_FILTER:
        return (float)shadowFilter;
    case ZTLSOURCE_SHADOW_SIZE:
        return (float)shadowSize;
    case ZTLSOURCE_OFFSET_FACTOR:
        return offsetFactor;
    case ZTLSOURCE_DEPTH_NEAR:
        return depthNear;
    case ZTLSOURCE_INTENSITY:
        return intensity;
    default:
        // The -1 is no proof of failure by itself: an offset factor, for one, may have been set to
        // -1.
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightSource::getVal() Unknown value %d\n", which);
        return -1.0f;
    }
}

void ztLightSource::nb_setAttr(int which, void *obj)
{
    void **slot;
    switch (which) {
    case ZTLSOURCE_SHADOW_TEXTURE:
        slot = (void **)&shadowTex;
        break;
    case ZTLSOURCE_PROJ_TEXTURE:
        slot = (void **)&projTex;
        break;
    case ZTLSOURCE_FOG_OBJECT:
        slot = (void **)&fog;
        break;
    case ZTLSOURCE_PROJ_FRUSTUM:
        slot = (void **)&projFrustum;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightSource::setAttr() Unknown attribute %d\n",
                 which);
        return;
    }
    // The check comes before the slot is touched, since the slot is written through an untyped
    // pointer and an object of a wrong class would later be used as the declared one. NULL skips
    // it and empties the slot.
    if (obj && !ztMemory::isOfType(obj, attrClass(which))) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztLightSource::setAttr() Attribute %d must be a %s, not a %s\n", which,
                 attrClass(which)->getName(), ztMemory::getTypeName(obj));
        return;
    }
    // The new object is counted before the old one is let go, so setting the same object again
    // never takes its count through zero.
    ztMemory::ref(obj);
    ztMemory::unref(*slot);
    *slot = obj;
    zt_addUpdate(UPDATE_ATTRS);
}

void *ztLightSource::nb_getAttr(int which) const
{
    switch (which) {
    case ZTLSOURCE_SHADOW_TEXTURE:
        return shadowTex;
    case ZTLSOURCE_PROJ_TEXTURE:
        return projTex;
    case ZTLSOURCE_FOG_OBJECT:
        return fog;
    case ZTLSOURCE_PROJ_FRUSTUM:
        return projFrustum;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightSource::getAttr() Unknown attribute %d\n",
                 which);
        return NULL;
    }
}

/* ---------------- walks ---------------- */

int ztLightSource::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    // Light sources take part only in the cull pass that carries this mode bit; in others the node
    // is passed over.
    if (!(mode & (1 << 28)))
        return 0;
    CullVisit v;
    const int entered = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_LSOURCE, v);
    // A result of 0 or more is already the final answer of the visit; a negative one means the
    // node is to be handled here.
    if (entered >= 0)
        return entered;
    // In multipass a light that is off is still handed to the culler.
    if (on || zt_isMultipass())
        culler->add(this);
    return zt_cullLeave(culler, v, false);
}

int ztLightSource::nb_flatten(ztTraverser *trav)
{
    // With a projection frustum the node is left as it is, and the 1 reports that it was not
    // flattened.
    if (projFrustum)
        return 1;
    // With no matrix gathered on the way down there is nothing to apply, and the node stands for
    // itself.
    if (trav->matDepth == 0) {
        trav->node = this;
        return 0;
    }
    ztLightSource *target = this;
    // A node with several parents may be reached under a different matrix from each, so the
    // transform goes into a copy and the shared node stays untouched. Mode 1 gives the copy
    // counted attributes.
    if (zt::parentsLeft(this) > 1) {
        target = new ztLightSource();
        if (target == NULL)
            return 1;
        target->zt_copy(this, 1);
    }
    // As OpenGL takes a light under a model-view matrix: the position as
    // a point, or as a direction when w is 0, and the spot direction as a
    // direction, all by the matrix itself.
    ztMatrix m;
    trav->getMat(m);
    ztLight *lt = target->light;
    ztVec3 p(lt->position[0], lt->position[1], lt->position[2]);
    // Under a translation by (10, 0, 0) a light at (1, 2, 3) with w 1 moves to (11, 2, 3), while
    // one with w 0 keeps (1, 2, 3), being a direction. w itself is passed on unchanged.
    if (lt->position[3] == 0.0f)
        p.xformVec(p, m);
    else
        p.xformPt(p, m);
    lt->setPos(p[0], p[1], p[2], lt->position[3]);
    ztVec3 d(lt->spotDir[0], lt->spotDir[1], lt->spotDir[2]);
    d.xformVec(d, m);
    lt->setSpotDir(d[0], d[1], d[2]);
    target->zt_lightChanged();
    // The caller finds the node to use in the tree here, either this one or the copy.
    trav->node = target;
    return 0;
}

int ztLightSource::nb_intersect(_ztIsector *isector)
{
    int level;
    const int r = zt_isectEnter(isector, false, &level);
    // The enter step may settle the visit with a result of 0 or more; otherwise the leave step
    // must run with the level it handed out.
    return r >= 0 ? r : zt_isectLeave(isector, level, -1);
}

void ztLightSource::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    // Without an open file the body is skipped, but the steps before and after still run as a
    // pair.
    if (FILE *f = trav->writeFile) {
        trav->zt_indent(0);
        fputs("ztLight {\n", f);
        trav->zt_indent(0);
        fputs("}\n", f);
    }
    zt_postWrite(trav, which, verbose);
}

/* ---------------- copies and updates ---------------- */

void ztLightSource::zt_copy(const ztLightSource *src, int mode)
{
    // Mode 0 serves the copy constructor: the base class part is copied already and there is no
    // light yet. Otherwise the node is complete, so the base part is copied here and the existing
    // light is overwritten.
    if (mode == 0) {
        light = new ztLight;
        ztMemory::ref(light);
    } else {
        ztNode::zt_copy(src, 1);
    }
    // Contents are copied, not the pointer, so a later change to one node's light leaves the
    // other's alone.
    light->copy(src->light);
    on = src->on;
    projMode = src->projMode;
    shadowMode = src->shadowMode;
    fogMode = src->fogMode;
    keepShadowMap = src->keepShadowMap;
    offsetFactor = src->offsetFactor;
    depthNear = src->depthNear;
    shadowSize = src->shadowSize;
    shadowFilter = src->shadowFilter;
    intensity = src->intensity;
    // The source's attributes are counted before the old ones are let go, because both nodes may
    // share an object. A mode 0 copy skips this and borrows the pointers uncounted.
    if (mode != 0) {
        ztMemory::ref(src->projTex);
        ztMemory::ref(src->projFrustum);
        ztMemory::ref(src->fog);
        ztMemory::ref(src->shadowTex);
        ztMemory::unref(projTex);
        ztMemory::unref(projFrustum);
        ztMemory::unref(fog);
        ztMemory::unref(shadowTex);
    }
    projTex = src->projTex;
    projFrustum = src->projFrustum;
    fog = src->fog;
    shadowTex = src->shadowTex;
}

void ztLightSource::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztLightSource *src = static_cast<const ztLightSource *>(from);
    switch (code) {
    case UPDATE_LIGHT:
        // Copies into this node's own light, so the pointer stays valid for whoever holds it.
        light->copy(src->light);
        break;
    case UPDATE_MODES:
        on = src->on;
        projMode = src->projMode;
        shadowMode = src->shadowMode;
        fogMode = src->fogMode;
        keepShadowMap = src->keepShadowMap;
        intensity = src->intensity;
        break;
    case UPDATE_ATTRS:
        // As in a mode 0 copy, the pointers are taken over without touching their counts; the node
        // the setters worked on holds the references.
        projTex = src->projTex;
        fog = src->fog;
        projFrustum = src->projFrustum;
        shadowTex = src->shadowTex;
        // Repeated from the modes, so that the shadow mode and the texture it needs arrive
        // together with this update too.
        shadowMode = src->shadowMode;
        offsetFactor = src->offsetFactor;
        depthNear = src->depthNear;
        intensity = src->intensity;
        shadowSize = src->shadowSize;
        shadowFilter = src->shadowFilter;
        break;
    default:
        ztNode::zt_applyUpdate(from, code);
        break;
    }
}

/* ---------------- the shadow map ---------------- */

void ztLightSource::zt_makeShadowMap(ztChannel *chan, ztDispList *dl, const ztMatrix &m)
{
    // Nothing can be rendered without a texture to fill and a frustum to look through.
    if (shadowTex == NULL || projFrustum == NULL)
        return;
    const int s = shadowSize;
    int x0, y0, w, h;
    chan->nb_getOrigin(&x0, &y0);
    chan->nb_getSize(&w, &h);
    // Rounds the channel's origin up to the next multiple of 32: 10 becomes 32, and 32 stays 32.
    const int x = (x0 + 31) & ~31, y = (y0 + 31) & ~31;
    // The map is cut off at the channel's edge. With origin 10, width 200 and size 256, x is 32
    // and right is 210, so 178 columns are rendered instead of 256.
    const int right = x + s < x0 + w ? x + s : x0 + w;
    const int top = y + s < y0 + h ? y + s : y0 + h;
    if (x + s > x0 + w || y + s > y0 + h)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE,
                 "ztChannel's viewport is not large enough for shadow texture. Shadows may be "
                 "clipped.\n");
    // A channel too small to hold any of the map after the alignment
    // keeps the map it had.
    if (right <= x || top <= y)
        return;

    // No return may be added between here and the pops at the end, or the state, attribute and
    // matrix stacks stay unbalanced.
    ztPushState();
    ztDecal(0);
    ztOverride(ZTSTATE_DECAL, 1);
    // These groups cover what is changed directly below: viewport and depth range, scissor, clear
    // values, colour and depth masks, depth test and polygon offset. The matrices are not among
    // them and are pushed separately.
    glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_PIXEL_MODE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    projFrustum->apply();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Turns a frame with y forward and z up into OpenGL's eye frame: +y goes to -z and +z goes to
    // +y. Being multiplied in before m, it acts on vertices after m has.
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    glMultMatrixf(&m.mat[0][0]);
    // Squeezes depths into depthNear to 1, so near surfaces are stored slightly farther than they
    // are. With 1/512, depth 0 is stored as 1/512, 0.5 as about 0.501, and 1 stays 1.
    glDepthRange(depthNear, 1.0);
    glViewport(x, y, right - x, top - y);
    glScissor(x, y, right - x, top - y);
    // glClear() ignores the viewport but obeys the scissor, which keeps the clear below inside the
    // map's rectangle.
    glEnable(GL_SCISSOR_TEST);
    // A factor of 1, the default, stands for no polygon offset.
    const bool offset = offsetFactor != 1.0f;
    if (offset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(offsetFactor, 0.0f);
    }
    glClearDepth(1.0);
    glClearColor(0, 0, 0, 1);
    // Must precede the glColorMask() below, which would block the colour part of the clear.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ztDisable(ZTEN_LIGHTING);
    ztOverride(ZTSTATE_ENLIGHTING | ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL | ZTSTATE_LIGHTMODEL, 0);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    ztGLOverride(ZTGL_TRANSPARENCY, 11.0f);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    // Without a display list the map keeps the cleared depth everywhere, so it holds no occluder.
    if (dl)
        dl->draw();

    ztEnable(ZTEN_TEXTURE);
    if (offset)
        glDisable(GL_POLYGON_OFFSET_FILL);
    ztBasicState();
    ztFlushState();
    // The map's border sealed at the far depth.
    glMatrixMode(GL_PROJECTION);
    // The window now spans 0 to s - 1 across the viewport, so the border can be drawn in units of
    // the map and reaches the edges even when the viewport was cut.
    glLoadIdentity();
    glOrtho(0, s - 1, 0, s - 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With both ends at 1, whatever is drawn gets the far depth, whatever its z.
    glDepthRange(1.0, 1.0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    // Depth 1 would fail GL_LEQUAL against nearer depths already drawn, so the test must let it
    // through unconditionally.
    glDepthFunc(GL_ALWAYS);
    const float e = (float)(s - 1);
    // Four strips, 2 units wide, along the edges. The texture is clamped, so lookups outside the
    // map read its edge; the far depth there keeps an occluder at the edge from smearing outward.
    glRectf(0, 0, e, 2);
    glRectf(0, 0, 2, e);
    glRectf(0, e - 2, e, e);
    glRectf(e - 2, 0, e, e);
    glDepthFunc(GL_LEQUAL);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Copies the rendered rectangle from (x, y) in the framebuffer to texel (0, 0), and must come
    // before the state is restored and others draw over it.
    shadowTex->subload(ZTTEX_SRC_FRAMEBUFFER, NULL, x, y, 0, 0, 0, right - x, top - y);

    ztPopState();
    // Each matrix stack has to be selected before its pop, as glPopMatrix() acts on the current
    // one; modelview is left selected.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    ztOverride(ZTSTATE_ENLIGHTING | ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL | ZTSTATE_LIGHTMODEL, 0);
    ztGLOverride(ZTGL_TRANSPARENCY, 0.0f);
}

// The group that keeps a clip texture centred on the viewer, in its two
// forms (closest point of a reference node, texture generator planes), and
// its C interface.
#include <ztu.h>

#include <ztCuller.h>
#include <ztNotify.h>

#include "libzt/runtime/capi.h"

#include <math.h>

// Moves the centre of a clip texture to follow the eye while a scene is culled. nb_cull() asks the
// virtual centerFor() for a texel position: the base class looks up the closest textured point
// under the reference node, the derived class evaluates texture generator planes, and both finish
// in centerAt(). The objects a node points to are replaced through hold(), which counts references
// where the node owns them; clones made for a buffer share the pointers without owning them.
ztType *ztuClipCenterNode::classType = NULL;
ztType *ztuTexGenClipCenterNode::classType = NULL;

// The parent's type must exist first, because ztNewType() is given it here. The early return makes
// repeated calls harmless, and the constructors rely on that.
void ztuClipCenterNode::init()
{
    if (classType != NULL)
        return;
    ztGroup::init();
    classType = ztNewType(ztGroup::getClassType(), "ztuClipCenterNode");
}

ztuClipCenterNode::ztuClipCenterNode() : clipTex(NULL), refNode(NULL), ownsRefs(1)
{
    init();
    setType(classType);
}

// The buffer's copy takes the pointers without references of its own, and ownsRefs 0 keeps its
// setters and destructor from releasing what the source holds. The type comes from the source, so
// a derived copy gets its own type here too.
ztuClipCenterNode::ztuClipCenterNode(const ztuClipCenterNode *src, ztBuffer *buffer)
    : ztGroup(src, buffer), clipTex(src->clipTex), refNode(src->refNode), ownsRefs(0)
{
    setType(src->getType());
}

// Clearing through the setters releases the references when the node owns them and merely drops
// the pointers in a buffer's copy.
ztuClipCenterNode::~ztuClipCenterNode()
{
    setClipTexture(NULL);
    setRefNode(NULL);
}

namespace {

// held becomes next; a node that owns its references takes one on next and
// releases the one on the object it held.
template <class T> void hold(int owns, T *&held, T *next)
{
    if (held == next)
        return;
    // The new object is referenced before the old one is released, since releasing the old one may
    // delete it and with it the last other reference to the new one.
    if (owns && next != NULL)
        ztMemory::ref(next);
    T *old = held;
    held = next;
    if (owns && old != NULL)
        ztMemory::unrefDelete(old);
}

} // namespace

void ztuClipCenterNode::setRefNode(ztNode *node) { hold(ownsRefs, refNode, node); }

void ztuClipCenterNode::setClipTexture(ztClipTexture *clipTexture)
{
    hold(ownsRefs, clipTex, clipTexture);
}

// Shared by both nb_clone() methods. The clone comes from the default constructor and so owns its
// references; passing the pointers through its setters makes it take them.
ztNode *ztuClipCenterNode::zt_fillClone(ztuClipCenterNode *clone)
{
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    clone->setClipTexture(clipTex);
    clone->setRefNode(refNode);
    zt_cloneChildren(clone);
    return clone;
}

// Clamps the coordinates to 0..1 and scales them to texels of the virtual size: s 0.25 on a width
// of 1024 gives 256, and s 1.0 gives 1024 itself. Values that are not finite are turned away
// first, as fmax() would quietly make 0 of a NaN. The caller must have checked clipTex.
int ztuClipCenterNode::centerAt(float s, float t, int center[3]) const
{
    if (!isfinite(s) || !isfinite(t))
        return 0;
    int width, height;
    clipTex->getVirtualSize(&width, &height, NULL);
    center[0] = (int)((double)fmin(fmax(s, 0.0f), 1.0f) * width);
    center[1] = (int)((double)fmin(fmax(t, 0.0f), 1.0f) * height);
    center[2] = 0;
    return 1;
}

int ztuClipCenterNode::centerFor(const float eye[3], int center[3])
{
    if (refNode == NULL || clipTex == NULL)
        return 0;
    float s, t;
    if (!ztuGetClosestPoint(refNode, eye[0], eye[1], eye[2], clipTex, ZTU_SEARCH_ALL, NULL, NULL,
                            NULL, &s, &t, NULL))
        return 0;
    return centerAt(s, t, center);
}

// The centre is set before the group culls its children. It is left as it was when the draw masks
// share no bit or centerFor() finds no answer; the children are culled either way.
int ztuClipCenterNode::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    if (clipTex != NULL && culler != NULL && culler->getCullChan() != NULL &&
        (culler->travMask[ZTTRAV_DRAW] & travMask[ZTTRAV_DRAW]) != 0) {
        int center[3];
        if (centerFor(culler->zt_getXEye()->vec, center))
            clipTex->setCenter(center[0], center[1], center[2]);
    }
    return ztGroup::nb_cull(mode, parentResult, culler);
}

ztUpdatable *ztuClipCenterNode::zt_bufferClone(ztBuffer *buffer)
{
    return new ztuClipCenterNode(this, buffer);
}

ztNode *ztuClipCenterNode::nb_clone() { return zt_fillClone(new ztuClipCenterNode()); }

/* ---------------- the texgen variant ---------------- */

void ztuTexGenClipCenterNode::init()
{
    if (classType != NULL)
        return;
    ztuClipCenterNode::init();
    classType = ztNewType(ztuClipCenterNode::getClassType(), "ztuTexGenClipCenterNode");
}

ztuTexGenClipCenterNode::ztuTexGenClipCenterNode() : texGen(NULL)
{
    init();
    setType(classType);
}

// The base constructor has already taken the source's type and cleared ownsRefs, so texGen is
// copied without a reference.
ztuTexGenClipCenterNode::ztuTexGenClipCenterNode(const ztuTexGenClipCenterNode *src,
                                                 ztBuffer *buffer)
    : ztuClipCenterNode(src, buffer), texGen(src->texGen)
{
}

ztuTexGenClipCenterNode::~ztuTexGenClipCenterNode() { setTexGen(NULL); }

void ztuTexGenClipCenterNode::setTexGen(ztTexGen *tg) { hold(ownsRefs, texGen, tg); }

// The coordinates are projective: plane values S 2, T 1 and Q 4 at the eye give s 0.5 and t 0.25.
// Where Q is 0 there is no quotient and the centre stays.
int ztuTexGenClipCenterNode::centerFor(const float eye[3], int center[3])
{
    if (texGen == NULL || clipTex == NULL)
        return 0;
    // Planes S, T and Q (the generator's coordinates 0, 1 and 3) at the eye.
    auto at = [&](int coord) {
        const float *p = texGen->plane[coord];
        return (double)p[0] * eye[0] + (double)p[1] * eye[1] + (double)p[2] * eye[2] + p[3];
    };
    const double q = at(3);
    if (q == 0.0)
        return 0;
    return centerAt((float)(at(0) / q), (float)(at(1) / q), center);
}

ztUpdatable *ztuTexGenClipCenterNode::zt_bufferClone(ztBuffer *buffer)
{
    return new ztuTexGenClipCenterNode(this, buffer);
}

// The generator is set here because zt_fillClone() knows just the base class's fields.
ztNode *ztuTexGenClipCenterNode::nb_clone()
{
    ztuTexGenClipCenterNode *clone = new ztuTexGenClipCenterNode();
    if (clone != NULL)
        clone->setTexGen(texGen);
    return zt_fillClone(clone);
}

/* ---------------- C interface ---------------- */

extern "C" ztuClipCenterNode *ztuNewClipCenterNode(void) { return new ztuClipCenterNode(); }

// Handed out as the base type, so the clip texture functions below serve both kinds of node.
extern "C" ztuClipCenterNode *ztuNewTexGenClipCenterNode(void)
{
    return new ztuTexGenClipCenterNode();
}

extern "C" ztType *ztuGetClipCenterNodeClassType(void)
{
    ztuClipCenterNode::init();
    return ztuClipCenterNode::getClassType();
}

extern "C" ztType *ztuGetTexGenClipCenterNodeClassType(void)
{
    ztuTexGenClipCenterNode::init();
    return ztuTexGenClipCenterNode::getClassType();
}

extern "C" void ztuClipCenterNodeClipTexture(ztuClipCenterNode *node, ztClipTexture *clipTexture)
{
    ZT_RESOLVE(node, ztuClipCenterNode);
    ZT_CHECK_ARG(clipTexture, ztClipTexture);
    node->setClipTexture(clipTexture);
}

extern "C" ztClipTexture *ztuGetClipCenterNodeClipTexture(ztuClipCenterNode *node)
{
    ZT_RESOLVE(node, ztuClipCenterNode, NULL);
    return node->getClipTexture();
}

extern "C" void ztuClipCenterNodeRefNode(ztuClipCenterNode *node, ztNode *refNode)
{
    ZT_RESOLVE(node, ztuClipCenterNode);
    ZT_CHECK_ARG(refNode, ztNode);
    node->setRefNode(refNode);
}

extern "C" ztNode *ztuGetClipCenterNodeRefNode(ztuClipCenterNode *node)
{
    ZT_RESOLVE(node, ztuClipCenterNode, NULL);
    return node->getRefNode();
}

namespace {

// The texgen variant of node, or NULL after a warning naming `function`.
ztuTexGenClipCenterNode *texGenNode(ztuClipCenterNode *node, const char *function)
{
    // The type test has to come before the static_cast, which checks nothing itself.
    if (ztIsOfType(node, ztuGetTexGenClipCenterNodeClassType()) == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s() The node does not centre through a texture generator.", function);
        return NULL;
    }
    return static_cast<ztuTexGenClipCenterNode *>(node);
}

} // namespace

extern "C" void ztuTexGenClipCenterNodeTexGen(ztuClipCenterNode *node, ztTexGen *texGen)
{
    ZT_RESOLVE(node, ztuClipCenterNode);
    ZT_CHECK_ARG(texGen, ztTexGen);
    if (ztuTexGenClipCenterNode *n = texGenNode(node, __func__))
        n->setTexGen(texGen);
}

extern "C" ztTexGen *ztuGetTexGenClipCenterNodeTexGen(ztuClipCenterNode *node)
{
    ZT_RESOLVE(node, ztuClipCenterNode, NULL);
    ztuTexGenClipCenterNode *n = texGenNode(node, __func__);
    return n != NULL ? n->getTexGen() : NULL;
}

/* Layers: coplanar geometry drawn without depth fighting. Child 0 is the
 * base surface, children 1 and up are decals lying on it. At cull time the
 * layer resolves its decal mode against the graphics hardware and draws
 * the base with a stencil or displacement method and the decals layered
 * on it, optionally against a reference plane.
 *
 * Compiles as C and as C++ (in C a ztLayer is an opaque struct). */
#ifndef ZT_LAYER_H
#define ZT_LAYER_H

#include <ztGeoState.h>
#include <ztGroup.h>
#include <ztPlane.h>

/* Child choice of a traversal's mode word (bits 20-22); another value in
 * the field visits no child. */
#define ZTTRAV_LAYER_ALL   0x000000
#define ZTTRAV_LAYER_BASE  0x200000
#define ZTTRAV_LAYER_DECAL 0x400000
#define ZTTRAV_LAYER_MASK  0x700000

#ifdef __cplusplus

class ZTDLLEXPORT ztLayer : public ztGroup {
public:
    enum { UPDATE_MODE = 78 };

    /* A layer with decal mode ZTDECAL_BASE_FAST and no plane, in the
     * current buffer. */
    ztLayer();
    ztLayer(const ztLayer *src, ztBuffer *buffer);
    ~ztLayer() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* A node given becomes child 0 (the base) or child 1 (the decal). */
    void nb_setBase(ztNode *base);
    void nb_setDecal(ztNode *decal);
    /* Child 0 and 1, the application buffer's copies first; NULL when the
     * layer has no such child. */
    ztNode *nb_getBase() const;
    ztNode *nb_getDecal() const;
    /* A ZTDECAL_ mode, with ZTDECAL_PLANE to use the plane. */
    void nb_setMode(int mode);
    int nb_getMode() const { return (int)mode; }
    /* The decals' reference plane (referenced), or NULL. */
    void nb_setPlane(ztPlane *plane);
    ztPlane *nb_getPlane() const { return plane; }
    /* The ids of children 0 and 1; -1 when the layer has fewer children. */
    int zt_getBaseRef() const { return children.count > 0 ? children.getId(0) : -1; }
    int zt_getDecalRef() const { return children.count > 1 ? children.getId(1) : -1; }

    /* Mode 1: the node part; both modes copy the mode and the plane
     * (referenced). */
    void zt_copy(const ztLayer *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    using ztGroup::nb_clone;
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_traverse(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    int nb_intersect(_ztIsector *isector) override;

    uint32_t mode;  /* ZTDECAL_ mode, plane bit, layer index, bit 16 */
    ztPlane *plane;

protected:
    static ztType *classType;

private:
    void zt_holdPlane(ztPlane *p);
    int zt_walk(int (ztNode::*walk)(ztTraverser *), ztTraverser *trav);
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_LAYER_TYPEDEF
#define ZT_LAYER_TYPEDEF
typedef struct ztLayer ztLayer;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztLayer *ztNewLayer(void);
extern ZTDLLEXPORT ztType *ztGetLayerClassType(void);
extern ZTDLLEXPORT void ztLayerBase(ztLayer *layer, ztNode *base);
extern ZTDLLEXPORT ztNode *ztGetLayerBase(const ztLayer *layer);
extern ZTDLLEXPORT void ztLayerDecal(ztLayer *layer, ztNode *decal);
extern ZTDLLEXPORT ztNode *ztGetLayerDecal(const ztLayer *layer);
extern ZTDLLEXPORT void ztLayerMode(ztLayer *layer, int mode);
extern ZTDLLEXPORT int ztGetLayerMode(const ztLayer *layer);
extern ZTDLLEXPORT void ztLayerPlane(ztLayer *layer, ztPlane *plane);
extern ZTDLLEXPORT ztPlane *ztGetLayerPlane(const ztLayer *layer);

ZT_EXTERN_C_END

#endif /* ZT_LAYER_H */

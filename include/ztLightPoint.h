/* Light points (an obsolete node kept for older applications): a leaf
 * that draws a set of emissive points. The node builds and owns a points
 * geometry set, its geometry state and a ztLPointState, which computes
 * each point's size, transparency, fog and directional intensity when it
 * is drawn; the node itself keeps only a rotation that gives the points'
 * common facing. Its geometry state turns OpenGL's fog off: the points
 * are dimmed by the fog enabled above the node (the scene's, say) through
 * their light-point state alone (ztLPointState.h).
 *
 * Compiles as C and as C++ (in C a ztLightPoint is an opaque struct). */
#ifndef ZT_LIGHTPOINT_H
#define ZT_LIGHTPOINT_H

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztLPointState.h>
#include <ztNode.h>
#include <ztVec3.h>
#include <ztVec4.h>

/* Direction modes (ztLPointShape): the same intensity all round, one
 * lobe along the facing, or (mode 2) a lobe each way. */
#define ZTLP_OMNIDIRECTIONAL 0
#define ZTLP_UNIDIRECTIONAL  1

#ifdef __cplusplus

class ZTDLLEXPORT ztLightPoint : public ztNode {
public:
    enum { UPDATE_ROT = 95 };

    /* A light point of n points (at least one) in the current buffer,
     * with a warning that the node type is obsolete: points at the
     * origin, white, size 1, facing +Y, omnidirectional, fog scale 4. */
    explicit ztLightPoint(int n);
    /* The copy of src for `buffer`: it shares src's objects. */
    ztLightPoint(const ztLightPoint *src, ztBuffer *buffer);
    ~ztLightPoint() override;

    static void init();
    static ztType *getClassType() { return classType; }

    int nb_getNumPoints() const { return gset->getNumPrims(); }
    ztGeoSet *nb_getGSet() const { return gset; }
    void nb_setSize(float s) { gset->setPntSize(s); }
    float nb_getSize() const { return gset->getPntSize(); }
    /* Only the opaque range counts (the fog scale is its inverse); one
     * of 0 or less is refused. */
    void nb_setFogScale(float onset, float opaque);
    void nb_getFogScale(float *onset, float *opaque) const;
    /* The facing is the rotated +Y axis of heading, pitch and roll. */
    void nb_setRot(float azimuth, float elevation, float roll);
    void nb_getRot(float *azimuth, float *elevation, float *roll) const;
    /* Negative envelopes are made positive. */
    void nb_setShape(int mode, float henv, float venv, float falloff);
    void nb_getShape(int *mode, float *henv, float *venv, float *falloff) const;
    /* Point i (0 <= i < n); a bad index is reported. */
    void nb_setPos(int i, const ztVec3 &p);
    void nb_getPos(int i, ztVec3 &p) const;
    /* A negative i paints every point; getting one reads point 0. */
    void nb_setColor(int i, const ztVec4 &c);
    void nb_getColor(int i, ztVec4 &c) const;
    /* ZTLP_OMNIDIRECTIONAL, ZTLP_UNIDIRECTIONAL or 2. */
    int zt_getDirMode() const;

    /* Mode 0 shares src's objects; mode 1 copies their contents into
     * this node's own. Both copy the rotation. */
    void zt_copy(const ztLightPoint *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    int nb_flatten(ztTraverser *trav) override;
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

protected:
    static ztType *classType;

private:
    ztLightPoint(int n, bool quiet);
    ztVec3 *coords() const;
    ztVec4 *colors() const;

    float rot[3];
    ztLPointState *lpstate;
    ztGeoSet *gset;
    ztGeoState *gstate;
    bool owner; /* this copy releases the objects */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztLightPoint ztLightPoint;
#endif

extern ZTDLLEXPORT ztLightPoint *ztNewLPoint(int n);
extern ZTDLLEXPORT ztType *ztGetLPointClassType(void);
extern ZTDLLEXPORT int ztGetNumLPoints(const ztLightPoint *lp);
extern ZTDLLEXPORT void ztLPointSize(ztLightPoint *lp, float size);
extern ZTDLLEXPORT float ztGetLPointSize(const ztLightPoint *lp);
extern ZTDLLEXPORT void ztLPointFogScale(ztLightPoint *lp, float onset, float opaque);
/* Fills the outputs that are not NULL (getters below alike). */
extern ZTDLLEXPORT void ztGetLPointFogScale(const ztLightPoint *lp, float *onset, float *opaque);
extern ZTDLLEXPORT void ztLPointRot(ztLightPoint *lp, float azimuth, float elevation, float roll);
extern ZTDLLEXPORT void ztGetLPointRot(const ztLightPoint *lp, float *azimuth, float *elevation,
                                       float *roll);
extern ZTDLLEXPORT void ztLPointShape(ztLightPoint *lp, int mode, float henv, float venv,
                                      float falloff);
extern ZTDLLEXPORT void ztGetLPointShape(const ztLightPoint *lp, int *mode, float *henv,
                                         float *venv, float *falloff);
extern ZTDLLEXPORT ztGeoSet *ztGetLPointGSet(const ztLightPoint *lp);
extern ZTDLLEXPORT void ztLPointPos(ztLightPoint *lp, int i, const ztVec3 *pos);
extern ZTDLLEXPORT void ztGetLPointPos(const ztLightPoint *lp, int i, ztVec3 *pos);
extern ZTDLLEXPORT void ztLPointColor(ztLightPoint *lp, int i, const ztVec4 *color);
extern ZTDLLEXPORT void ztGetLPointColor(const ztLightPoint *lp, int i, ztVec4 *color);

ZT_EXTERN_C_END

#endif /* ZT_LIGHTPOINT_H */

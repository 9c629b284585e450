/* Double-precision static coordinate systems, the base of the dynamic and
 * flux-driven forms (ztDoubleDCS.h, ztDoubleFCS.h). Their matrices are
 * ztMatrix4d, so transforms accumulate in double precision in the
 * traversers' stacks and the culler; bounds stay single-precision spheres.
 * A static one widens its bound by the rounding of its moved centre, so a
 * subtree far from the origin is never culled by a rounding error.
 *
 * The intersection does not pass below a double-precision coordinate
 * system: the subtree yields no hits (a static one reports it).
 *
 * Nor is anything below one view-culled: the node's own bound is tested
 * against the view, but every node under a double-precision transform
 * (an identity one too, and single-precision transforms below it) is
 * taken as partly inside without a test, so all of it is drawn and
 * counted visible. OpenGL clips what lies outside the view, so the
 * picture is right; the cost of drawing and the visible counts of the
 * statistics are those of the whole subtree.
 *
 * Compiles as C and as C++ (in C a ztDoubleSCS is an opaque struct). */
#ifndef ZT_DOUBLESCS_H
#define ZT_DOUBLESCS_H

#include <ztGroup.h>
#include <ztMatrix4d.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztDoubleSCS : public ztGroup {
public:
    enum { UPDATE_MAX_SCALE = 68 };

    /* A node placed by m (NULL: warning, the identity). */
    explicit ztDoubleSCS(const ztMatrix4d *m);
    ztDoubleSCS(ztBuffer *buffer, const ztMatrix4d *m);
    /* The base of the derived forms: both pointers NULL. */
    explicit ztDoubleSCS(ztBuffer *buffer);
    ztDoubleSCS(const ztDoubleSCS *src, ztBuffer *buffer);
    ~ztDoubleSCS() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void zt_copy(const ztDoubleSCS *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztNode::nb_flatten;
    int nb_flatten(ztTraverser *trav) override;
    /* Reports "Assertion failed: ..." (a warning) and finds nothing. */
    int nb_intersect(_ztIsector *isector) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

    virtual void nb_getMat(ztMatrix4d &m);
    virtual ztMatrix4d *nb_getMatPtr();

    ztMatrix4d *mat;
    ztMatrix4d *invMat;
    double maxScale;
    int hasScale;

protected:
    static ztType *classType;
    virtual int zt_statsEntry() const;
    void zt_classify();
    /* The intersection visit of the dynamic and flux forms: the node's
     * callbacks and bound test, m pushed and popped, no child visited. */
    int zt_isectNothingBelow(_ztIsector *isector, const ztMatrix4d &m);

private:
    void zt_construct(const ztMatrix4d *m);
    void zt_releaseBlocks();
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

#ifndef __cplusplus
typedef struct ztDoubleSCS ztDoubleSCS;
#endif

extern ZTDLLEXPORT ztDoubleSCS *ztNewDoubleSCS(const ztMatrix4d *matrix);
extern ZTDLLEXPORT ztType *ztGetDoubleSCSClassType(void);
extern ZTDLLEXPORT void ztGetDoubleSCSMat(ztDoubleSCS *scs, ztMatrix4d *matrix);
extern ZTDLLEXPORT ztMatrix4d *ztGetDoubleSCSMatPtr(ztDoubleSCS *scs);

ZT_EXTERN_C_END

#endif /* ZT_DOUBLESCS_H */

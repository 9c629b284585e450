/* Switches: groups that show all, none or exactly one of their children,
 * chosen by a value. The value may come from a flux instead, read afresh
 * at every visit, so that an engine or another stage can drive it.
 *
 * A value is truncated toward zero: -1 (ZTSW_ALL) shows every child,
 * 0 .. count - 1 that child, anything else none. A value that is not
 * finite or lies outside the int range counts as ZTSW_NONE.
 *
 * Compiles as C and as C++ (in C a ztSwitch is an opaque struct). */
#ifndef ZT_SWITCH_H
#define ZT_SWITCH_H

#include <ztFlux.h>
#include <ztGroup.h>

#define ZTSW_ALL  -1
#define ZTSW_NONE -2

/* Child choice of a traversal's mode word (bits 12-13); another value in
 * the field visits no child. */
#define ZTTRAV_SW_CUR  0x0000
#define ZTTRAV_SW_ALL  0x1000
#define ZTTRAV_SW_MASK 0x3000

#ifdef __cplusplus

class ZTDLLEXPORT ztSwitch : public ztGroup {
public:
    enum { UPDATE_VAL = 63 };

    /* A switch showing every child, in the current buffer. */
    ztSwitch();
    ztSwitch(const ztSwitch *src, ztBuffer *buffer);
    /* Releases the value flux. */
    ~ztSwitch() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* With a flux, v is written into the flux and nothing else changes;
     * otherwise a new value is stored and the bound follows the shown
     * children. Answers 0. */
    int nb_setVal(float v);
    /* The flux's current value when a flux is attached, else the value
     * as last set. */
    float nb_getVal() const;
    /* A flux of at least one float, or NULL, which keeps the flux's last
     * value. A smaller flux is refused with a warning (-1). */
    int nb_setValFlux(ztFlux *flux);
    ztFlux *nb_getValFlux() const { return valFlux; }

    /* The child index a value selects: ZTSW_NONE for a value that is
     * not finite or lies outside the int range. */
    static int zt_toIndex(float v);

    /* Mode 1: the node part; both modes copy the value and the flux
     * (referenced). */
    void zt_copy(const ztSwitch *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    using ztGroup::nb_clone;
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_traverse(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    int nb_intersect(_ztIsector *isector) override;

    int32_t val;      /* child index, ZTSW_ALL or ZTSW_NONE */
    float fval;       /* the value as last set */
    ztFlux *valFlux;  /* when set, the value is its current float */

protected:
    static ztType *classType;

private:
    /* val from the flux, when there is one. */
    void zt_readFlux();
    void zt_holdFlux(ztFlux *flux);
    int zt_walk(int (ztNode::*walk)(ztTraverser *), ztTraverser *trav);
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_SWITCH_TYPEDEF
#define ZT_SWITCH_TYPEDEF
typedef struct ztSwitch ztSwitch;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztSwitch *ztNewSwitch(void);
extern ZTDLLEXPORT ztType *ztGetSwitchClassType(void);
extern ZTDLLEXPORT int ztSwitchVal(ztSwitch *sw, float val);
extern ZTDLLEXPORT float ztGetSwitchVal(const ztSwitch *sw);
extern ZTDLLEXPORT int ztSwitchValFlux(ztSwitch *sw, ztFlux *flux);
extern ZTDLLEXPORT ztFlux *ztGetSwitchValFlux(const ztSwitch *sw);

ZT_EXTERN_C_END

#endif /* ZT_SWITCH_H */

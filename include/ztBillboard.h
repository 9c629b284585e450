/* Billboards: geodes whose geometry sets turn to face the viewer every
 * time they are drawn. Geometry set i is drawn at position i, held in an
 * array of the billboard's own or in a position flux; the turn is
 * computed by the billboard's sprite: about the sprite's axis, or about
 * the position keeping an up direction.
 *
 * A geometry set without a position (past the array or the flux) is drawn
 * at the origin. The cull hands the whole billboard to the culler; the
 * intersection sees only its bound.
 *
 * Compiles as C and as C++ (in C a ztBillboard is an opaque struct). */
#ifndef ZT_BILLBOARD_H
#define ZT_BILLBOARD_H

#include <ztFlux.h>
#include <ztGeode.h>
#include <ztSprite.h>
#include <ztVec3.h>

/* The billboard's one mode, whose values are the sprite's rotations. */
#define ZTBB_ROT 0

/* The most positions a billboard's own array grows to. */
#define ZTBB_MAX_POSITIONS (1 << 20)

#ifdef __cplusplus

class ZTDLLEXPORT ztBillboard : public ztGeode {
public:
    enum { UPDATE_POSITIONS = 66 };

    /* A billboard turning about Z, one position at the origin. */
    ztBillboard();
    explicit ztBillboard(ztBuffer *buffer);
    ztBillboard(const ztBillboard *src, ztBuffer *buffer);
    ~ztBillboard() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void nb_setAxis(const ztVec3 &axis);
    void nb_getAxis(ztVec3 &axis) const;
    /* ZTBB_ROT with a sprite rotation value 0, 1 or 2. */
    void nb_setMode(int mode, int value);
    int nb_getMode(int mode) const;
    /* Without a flux the array grows (up to ZTBB_MAX_POSITIONS) to hold
     * i; with one, i must fit in it. */
    void nb_setPos(int i, const ztVec3 &pos);
    /* Position i; outside the positions: warning and the origin. */
    void nb_getPos(int i, ztVec3 &pos);
    /* A flux of ztVec3 positions, or NULL to keep its current positions
     * in an array of the billboard's own. */
    void nb_setPosFlux(ztFlux *flux);
    ztFlux *nb_getPosFlux() const { return posFlux; }

    /* Position i, the origin when there is none (the flux refreshed). */
    void zt_getPos(int i, ztVec3 &pos);
    /* Pointer to position i of the current array (unchecked). */
    ztVec3 *zt_getPosP(int i) { return &positions[i]; }
    void zt_begin() { sprite->begin(); }
    void zt_end() { ztSprite::end(); }
    /* Draws set i turned toward eye (this billboard's coordinates) at
     * once or into the open list; ends the sprite after the last set. */
    void zt_draw(int i, _ztCuller *culler, ztVec3 *eye);
    /* The same with a given geometry state into dl, counting into stats;
     * the sprite stays begun. */
    void zt_draw(ztGeoState *gstate, ztDispList *dl, ztStatsValGeom *stats, int i,
                 _ztCuller *culler, ztVec3 *eye);

    /* Mode 1 (a clone): the sprite's contents and the node part; other
     * modes share src's sprite. Then the geode part and the positions. */
    void zt_copy(const ztBillboard *src, int mode);
    void zt_copyPos(const ztBillboard *src);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztGeode::nb_clone;
    ztNode *nb_clone() override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    using ztGeode::nb_flatten;
    /* The positions take the transform, the coordinates its uniform
     * scale (the sets keep facing the viewer); a flux answers 1. */
    int nb_flatten(ztTraverser *trav) override;
    /* The sets turn toward each viewer and have no one place: the visit
     * tests the bound (and with ZTSS_BOUND_HITS records hits on it), never
     * the sets. */
    int nb_intersect(_ztIsector *isector) override;

    ztSprite *sprite;
    ztVec3 *positions;
    int32_t capacity;
    ztFlux *posFlux;

protected:
    static ztType *classType;

private:
    void zt_construct();
    void zt_refreshPos();
    /* An own array of n positions (at least 1), the first `keep` of them
     * from `from`, the rest the origin. */
    void zt_ownArray(int n, const ztVec3 *from, int keep);
    /* The turn of one set, alive while the set is drawn (the sprite reads
     * it then). */
    union Turn {
        _ztBackDoorSpriteSinCos sinCos;
        _ztBackDoorSpriteMat mat;
    };
    /* Set i's turn toward eye into rec, made the sprite's. */
    void zt_turn(int i, _ztCuller *culler, ztVec3 *eye, Turn &rec);
    void zt_dropTurn();
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_BILLBOARD_TYPEDEF
#define ZT_BILLBOARD_TYPEDEF
typedef struct ztBillboard ztBillboard;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztBillboard *ztNewBboard(void);
extern ZTDLLEXPORT ztType *ztGetBboardClassType(void);
extern ZTDLLEXPORT void ztBboardAxis(ztBillboard *bboard, ztVec3 *axis);
extern ZTDLLEXPORT void ztGetBboardAxis(const ztBillboard *bboard, ztVec3 *axis);
extern ZTDLLEXPORT void ztBboardMode(ztBillboard *bboard, int mode, int value);
extern ZTDLLEXPORT int ztGetBboardMode(const ztBillboard *bboard, int mode);
extern ZTDLLEXPORT void ztBboardPos(ztBillboard *bboard, int i, ztVec3 *pos);
extern ZTDLLEXPORT void ztGetBboardPos(ztBillboard *bboard, int i, ztVec3 *pos);
extern ZTDLLEXPORT void ztBboardPosFlux(ztBillboard *bboard, ztFlux *flux);
extern ZTDLLEXPORT ztFlux *ztGetBboardPosFlux(const ztBillboard *bboard);

ZT_EXTERN_C_END

#endif /* ZT_BILLBOARD_H */

/* LOD states: ten attributes that bias level-of-detail evaluation, in
 * five pairs of an additive term and a factor, optionally named. A
 * channel holds one of its own; LOD nodes and terrain nodes may refer to
 * others. Named states are found by name through a table of their own,
 * apart from the node names.
 *
 * Compiles as C and as C++ (in C a ztLODState is an opaque struct). */
#ifndef ZT_LODSTATE_H
#define ZT_LODSTATE_H

#include <ztBase.h>
#include <ztType.h>
#include <ztUpdatable.h>

/* Attribute indices; the defaults are 0 for the offsets and 1 for the
 * scales, except the transition-stress pair, a divisor: 1 and 0. */
#define ZTLODSTATE_RANGE_OFFSET             0
#define ZTLODSTATE_RANGE_SCALE              1
#define ZTLODSTATE_TRANSITION_OFFSET        2
#define ZTLODSTATE_TRANSITION_SCALE         3
#define ZTLODSTATE_RANGE_STRESS_OFFSET      4
#define ZTLODSTATE_RANGE_STRESS_SCALE       5
#define ZTLODSTATE_TRANSITION_STRESS_OFFSET 6
#define ZTLODSTATE_TRANSITION_STRESS_SCALE  7
#define ZTLODSTATE_FOV_OFFSET               8
#define ZTLODSTATE_FOV_SCALE                9
#define ZTLODSTATE_NUM_ATTRS                10

#ifdef __cplusplus

class ZTDLLEXPORT ztLODState : public ztUpdatable {
public:
    /* An unnamed state with the default attributes, in the current
     * buffer, or in `buffer`. */
    ztLODState();
    explicit ztLODState(ztBuffer *buffer);
    /* A buffer's copy of src: its id, its attributes and (shared, not
     * entered in the name table) its name. */
    ztLODState(const ztLODState *src, ztBuffer *buffer);
    /* Leaves the name table, then releases the name. */
    ~ztLODState() override;
    ztLODState(const ztLODState &) = delete;
    ztLODState &operator=(const ztLODState &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    /* 0 while referenced; otherwise the state leaves the name table and
     * is queued, once, for deferred deletion: 1. */
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;

    /* ---- attributes ---- */
    /* An index outside 0-9 is refused with a warning (the update is
     * recorded all the same); the getter then answers -1. */
    void nb_setAttr(int index, float value);
    float nb_getAttr(int index) const;
    /* 1 when some attribute differs from its default (a NaN does). */
    int zt_isActive() const;
    /* The ten attributes, by index. */
    const float *zt_getAttrs() const { return attrs; }

    /* ---- names ---- */
    /* Names the state (NULL: unnamed) and enters it in the name table:
     * 1 when no other state has the name, 0 when others share it, -1
     * when the table already held this state under the name's key. */
    int nb_setName(const char *name);
    const char *nb_getName() const { return name; }
    /* The state of that name when exactly one has it, else NULL. */
    static ztLODState *nb_find(const char *name);
    /* The key of a name in the table (a node name's key). */
    static int zt_getNameKey(const char *name);
    void zt_removeName();

    /* Copies src's attributes. With `withName` the state takes src's name
     * through nb_setName (src unnamed: the name stays); without, it
     * leaves the name table and shares src's name. */
    void zt_copy(const ztLODState *src, int withName);

protected:
    static ztType *classType;

private:
    void zt_construct();
    void zt_shareName(const ztLODState *src);

    char *name;
    float attrs[ZTLODSTATE_NUM_ATTRS];
};

#else
typedef struct ztLODState ztLODState;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztLODState *ztNewLODState(void);
extern ZTDLLEXPORT ztType *ztGetLODStateClassType(void);
extern ZTDLLEXPORT void ztLODStateAttr(ztLODState *state, int index, float value);
extern ZTDLLEXPORT float ztGetLODStateAttr(const ztLODState *state, int index);
extern ZTDLLEXPORT int ztLODStateName(ztLODState *state, const char *name);
extern ZTDLLEXPORT const char *ztGetLODStateName(const ztLODState *state);
extern ZTDLLEXPORT ztLODState *ztFindLODState(const char *name);

ZT_EXTERN_C_END

#endif /* ZT_LODSTATE_H */

/* Scenes: the root of a scene graph that channels view. A scene is a group
 * that never becomes another group's child; it carries an optional
 * geometry state applied before anything of the scene is drawn, and keeps
 * the paths from itself down to every light source below it, rebuilt when
 * light sources came or went (by the frame's clean, or the first cull
 * after a change made in a callback), so that the cull stage places the
 * light sources before it culls the rest of the scene.
 *
 * Compiles as C and as C++ (in C a ztScene is an opaque struct). */
#ifndef ZT_SCENE_H
#define ZT_SCENE_H

#include <ztGeoState.h>
#include <ztGroup.h>
#include <ztPath.h>

#ifdef __cplusplus

#include <ztIdList.h>
#include <ztList.h>

class _ztCuller;

class ZTDLLEXPORT ztScene : public ztGroup {
public:
    /* Update codes: the geometry state, the light-source paths. */
    enum { UPDATE_GSTATE = 79, UPDATE_LSOURCE_PATHS = 80 };

    /* A scene in the current buffer, entered in its list of scenes. */
    ztScene();
    /* A scene of `buffer`, not entered in its list (the buffer does). */
    explicit ztScene(ztBuffer *buffer);
    ztScene(const ztScene *src, ztBuffer *buffer);
    ~ztScene() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- the scene's geometry state ---- */
    /* A state held by reference, or an index into the geometry-state
     * table in force when it is read (a negative index: none). */
    void nb_setGState(ztGeoState *gstate);
    ztGeoState *nb_getGState() const;
    void nb_setGStateIndex(int index);
    /* -1 while a state (or none) is held by reference. */
    int nb_getGStateIndex() const;

    /* ---- light sources ---- */
    /* Rebuilds the paths to the light sources of `lsources` when light
     * sources below the scene changed. */
    void zt_cleanLSources(_ztLSourceList *lsources);
    /* Culls the paths to the light sources, unless the cull mode or the
     * channel's has bit 3; answers 0. Paths out of date are rebuilt
     * first; a path that no longer leads to its light source is left
     * out. */
    int zt_cullLSources(int mode, _ztCuller *culler);
    /* Whether `path` leads from the scene down to its last node, each
     * node a child of the one before. */
    bool zt_leadsToLSource(const ztPath *path) const;
    int zt_getNumLSourcePaths() const { return lsourcePaths->getNum(); }
    ztPath *zt_getLSourcePath(int i) const;

    /* ---- overrides ---- */
    /* Refused: -1. */
    int zt_addParent(ztGroup *group) override;
    int zt_needsUpdate() override { return 1; }
    /* The group's clean; cleaning the light-sources bit (13) rebuilds
     * the paths to the light sources of the current buffer first. */
    void nb_clean(uint64_t bits, float *stats) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    using ztGroup::nb_clone;
    /* A scene of the current buffer with clones of the children and no
     * geometry state. */
    ztNode *nb_clone() override;
    /* The group's dump with the scene's geometry state (its own print too
     * when verbose) before the children. */
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

protected:
    static ztType *classType;

private:
    void zt_construct(ztBuffer *buffer);
    void zt_releaseGState();

    uint32_t gstateMode; /* bit 0: gstateIndex is used, else gstate */
    ztGeoState *gstate;
    int32_t gstateIndex;
    ztList *lsourcePaths; /* ztPath pointers; spare paths past the count */
    bool walkingLSources; /* zt_cullLSources walks the paths */
    ztBuffer *home;  /* the buffer whose copy this is */
    int ownsGState;  /* the copy that holds the reference on gstate */
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_SCENE_TYPEDEF
#define ZT_SCENE_TYPEDEF
typedef struct ztScene ztScene;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztScene *ztNewScene(void);
extern ZTDLLEXPORT ztType *ztGetSceneClassType(void);
extern ZTDLLEXPORT void ztSceneGState(ztScene *scene, ztGeoState *gstate);
extern ZTDLLEXPORT ztGeoState *ztGetSceneGState(const ztScene *scene);
extern ZTDLLEXPORT void ztSceneGStateIndex(ztScene *scene, int index);
extern ZTDLLEXPORT int ztGetSceneGStateIndex(const ztScene *scene);

ZT_EXTERN_C_END

#endif /* ZT_SCENE_H */

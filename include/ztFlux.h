/* Flux: multi-buffered data of the frame pipeline.
 *
 * A ztFlux keeps one piece of data (a number of bytes, or an object
 * constructed in place) in several buffers, one per frame in flight. A
 * writer fills the buffer of the frame it produces (getWritableData, then
 * writeComplete) while readers read the newest readable buffer not newer
 * than their own frame (getCurData). Every buffer is a ztFluxMemory block
 * stamped with the frame it was written for. The process-wide flux frame
 * is advanced by the frame loop (setFrame); named sync groups make a set
 * of fluxes become readable together (syncGroupReady, syncComplete).
 *
 * Fluxes link engines: engines that write a flux are its source engines,
 * engines that read it its client engines. Publishing a flux evaluates or
 * notifies its client engines; a flux read in evaluate-on-read mode
 * evaluates its source engines when its data is stale.
 *
 * With one process every flux has one buffer by default, and the whole
 * protocol still runs each frame.
 *
 * Compiles as C and as C++ (in C the classes are opaque structs). */
#ifndef ZT_FLUX_H
#define ZT_FLUX_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztVec3.h>

/* Mode numbers of setMode and getMode. */
#define ZTFLUX_EVALUATE_CLIENTS 0 /* publishing evaluates the client engines */
#define ZTFLUX_EVALUATE_ON_READ 1 /* a stale read evaluates the source engines */
#define ZTFLUX_COPY_PREVIOUS    2 /* a new buffer starts from the previous data */
#define ZTFLUX_SINGLE_WRITE     3 /* one write per frame */

/* A buffer count of ZTFLUX_DEFAULT_NUM_BUFFERS + k means the default + k. */
#define ZTFLUX_DEFAULT_NUM_BUFFERS 0x1000000

/* getNumBuffers types. */
#define ZTFLUX_NUM_BUFFERS_REQUESTED 1
#define ZTFLUX_NUM_BUFFERS_ACTUAL    2

/* Flags of a buffer-table entry. */
#define ZTFLUX_BUF_READABLE 0x1
#define ZTFLUX_BUF_COPY_PREVIOUS 0x2
#define ZTFLUX_BUF_DIRTY    0x4
#define ZTFLUX_BUF_QUEUED   0x8

#ifdef __cplusplus
class ztFlux;
class ztFluxMemory;
class ztEngine;
#else
typedef struct ztFlux ztFlux;
typedef struct ztFluxMemory ztFluxMemory;
#ifndef ZT_ENGINE_TYPEDEF
#define ZT_ENGINE_TYPEDEF
typedef struct ztEngine ztEngine;
#endif
#endif

ZT_EXTERN_C_BEGIN
typedef int (*ztFluxInitFuncType)(ztFluxMemory *buffer);
typedef void (*ztFluxDataFuncType)(void *data, void *user);
ZT_EXTERN_C_END

#ifdef __cplusplus

/* One buffer of a flux: a memory block with two more header words (its
 * owner and a reserved word) in front of the data. */
class ZTDLLEXPORT ztFluxMemory : public ztMemory {
public:
    explicit ztFluxMemory(ztFlux *owner);
    ~ztFluxMemory() override;

    static void init();
    static ztType *getClassType() { return classType; }

    ztFlux *getFlux() const { return owner; }
    /* The buffer whose data is `data` (no check). */
    static ztFluxMemory *getFluxMemory(void *data);
    void *getData() const override;

    /* The flux layer detaches buffers from a flux it destroys. */
    void qv_setFlux(ztFlux *flux) { owner = flux; }

protected:
    static ztType *classType;

private:
    ztFlux *owner;
    void *reserved;
};

class ZTDLLEXPORT ztFlux : public ztObject {
public:
    ztFlux(unsigned int size, int numBuffers);
    ztFlux(ztFluxInitFuncType initFunc, int numBuffers);
    ~ztFlux() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    using ztObject::getData;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* Data of table entry 0. */
    void *getData() const override;

    /* ---- reading and writing ---- */
    void *getCurData();
    void *getWritableData();
    void writeComplete();
    void srcChanged();
    void initData(const void *src);
    void callDataFunc(ztFluxDataFuncType fn, void *user);
    void evaluate(int mask);
    void evaluate(int mask, const ztVec3 &eye);

    /* The same on the flux owning a buffer's data; data that belongs to
     * no flux is read and written as it is. */
    static void *getCurData(void *data);
    static void *getWritableData(void *data);
    static void writeComplete(void *data);
    /* The flux owning buffer data `data`, else NULL. */
    static ztFlux *getFlux(const void *data);

    /* Data of table entry i (entries move as buffers are restamped);
     * NULL outside the table. */
    void *getBufferData(int i) const;

    /* ---- settings and queries ---- */
    void setMode(int mode, int val);
    int getMode(int mode) const;
    void setMask(unsigned int m) { mask = m; }
    unsigned int getMask() const { return mask; }
    void setSyncGroup(unsigned int group);
    unsigned int getSyncGroup() const { return syncGroup; }
    unsigned int getDataSize() const { return dataSize; }
    int getNumBuffers(int type) const;
    ztFluxInitFuncType getInitFunc() const { return initFunc; }
    ztEngine *getSrcEngine(int i) const;
    ztEngine *getClientEngine(int i) const;
    int getNumSrcEngines() const { return numSrcEngines; }
    int getNumClientEngines() const { return numClientEngines; }
    /* Frame stamp and flags of table entry i (-1 outside the table). */
    int getBufferFrame(int i) const;
    int getBufferFlags(int i) const;

    static int setDefaultNumBuffers(int n);
    static int getDefaultNumBuffers();

    /* ---- frames (the frame loop's) ---- */
    static void setFrame(int frame);
    static void shiftFrameByPID(int pid, int frame);
    static void keepFrame(int frame);
    static int getFrame();

    /* ---- sync groups ---- */
    static unsigned int getNamedSyncGroup(const char *name);
    static const char *getSyncGroupName(unsigned int group);
    static int getNumNamedSyncGroups();
    static void enableSyncGroup(unsigned int group);
    static void disableSyncGroup(unsigned int group);
    static int getEnableSyncGroup(unsigned int group);
    static void syncGroupReady(unsigned int group);
    static void syncComplete();

    /* ---- engine links (the engines') ---- */
    void qv_addSrcEngine(ztEngine *engine);
    void qv_removeSrcEngine(ztEngine *engine);
    void qv_addClientEngine(ztEngine *engine);
    void qv_removeClientEngine(ztEngine *engine);
    /* Drops an engine being destroyed from the source engines, without
     * releasing it. */
    void qv_forgetSrcEngine(ztEngine *engine);
    /* An engine being destroyed leaves a change under way. */
    static void qv_engineGone(ztEngine *engine);

    /* Moves the process-wide flux record into `arena`. */
    static void qv_remakeGlobalData(void *arena);

    /* ---- internal steps, public for the flux layer's own helpers ---- */
    struct Entry {
        void *data;
        int frame;
        int flags;
    };
    struct ClientEntry {
        ztEngine *engine;
        short useCount;
    };
    void qv_printBuffers(const char *name) const;
    void qv_syncCompleteByMaxFrame();
    void qv_syncComplete(int frame);
    void qv_setMaxFrame(int frame) { maxFrameToSyncComplete = frame; }
    int qv_getMaxFrame() const { return maxFrameToSyncComplete; }

protected:
    static ztType *classType;

private:
    void qv_construct(unsigned int size);
    bool qv_singleBuffer() const;
    int qv_scanFrame(int *index) const;
    /* The index of the claimed entry (-1: none found). */
    int qv_makeWritableData(int index, int flagMask);
    int qv_findDataByMask(int index, int flagMask);
    void qv_debugMakeWritableData(int flagMask) const;
    void qv_copyLastData(int i);
    bool qv_addBuffer();
    int qv_restamp(int i, int frame);
    /* Restamps entry c (when c >= 0) with the current frame, and releases
     * the waiting or stale entries stamped at or before `through`;
     * answers whether an entry was published. */
    bool qv_publish(int c, int through);
    int qv_claim(int index, bool grouped, int findMask, int makeMask);
    void qv_tellClients(bool published);
    void qv_evaluateClients();
    void qv_planWave();
    void qv_cleanBuffer();
    bool qv_beingComputed() const;
    ztFluxMemory *qv_newBuffer();
    void qv_lock() const;
    void qv_unlock() const;

    unsigned int dataSize;
    Entry *buffers;
    int numBuffers;
    int requestedBuffers;
    unsigned char modes;
    int maxFrameToSyncComplete;
    unsigned int mask;
    mutable int lockWord;
    short numSrcEngines, srcEngineCapacity;
    short numClientEngines, clientEngineCapacity;
    ztEngine **srcEngines;
    ClientEntry *clientEngines;
    unsigned int syncGroup;
    ztFluxInitFuncType initFunc;
    /* Depth of client notification under way: a cycle of engines that
     * reaches this flux again is not followed a second time. */
    int notifying;
    /* This flux was marked stale while telling its clients. */
    bool remark;
    /* Whether a read made while this flux was being computed was
     * reported. */
    bool cycleReported;
    /* The last change spreading through evaluated clients that reached
     * this flux. */
    unsigned long long waveMark;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztType *ztGetFluxMemoryClassType(void);
extern ZTDLLEXPORT ztFluxMemory *ztGetFluxMemory(void *data);
extern ZTDLLEXPORT ztFlux *ztGetFluxMemoryFlux(ztFluxMemory *buffer);
extern ZTDLLEXPORT ztFlux *ztNewFlux(unsigned int size, int numBuffers, void *arena);
extern ZTDLLEXPORT ztFlux *ztNewFluxInitFunc(ztFluxInitFuncType initFunc, int numBuffers,
                                             void *arena);
extern ZTDLLEXPORT ztType *ztGetFluxClassType(void);
extern ZTDLLEXPORT void *ztGetFluxCurData(ztFlux *flux);
extern ZTDLLEXPORT void *ztGetFluxWritableData(ztFlux *flux);
extern ZTDLLEXPORT void *ztGetFluxBufferData(ztFlux *flux, int i);
extern ZTDLLEXPORT void ztFluxMode(ztFlux *flux, int mode, int val);
extern ZTDLLEXPORT int ztGetFluxMode(ztFlux *flux, int mode);
extern ZTDLLEXPORT void ztFluxMask(ztFlux *flux, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetFluxMask(ztFlux *flux);
extern ZTDLLEXPORT void ztFluxSyncGroup(ztFlux *flux, unsigned int group);
extern ZTDLLEXPORT unsigned int ztGetFluxSyncGroup(ztFlux *flux);
extern ZTDLLEXPORT unsigned int ztGetFluxDataSize(ztFlux *flux);
extern ZTDLLEXPORT int ztGetFluxNumBuffers(ztFlux *flux, int type);
extern ZTDLLEXPORT ztFluxInitFuncType ztGetFluxInitFunc(ztFlux *flux);
extern ZTDLLEXPORT ztEngine *ztGetFluxSrcEngine(ztFlux *flux, int i);
extern ZTDLLEXPORT int ztGetFluxNumSrcEngines(ztFlux *flux);
extern ZTDLLEXPORT ztEngine *ztGetFluxClientEngine(ztFlux *flux, int i);
extern ZTDLLEXPORT int ztGetFluxNumClientEngines(ztFlux *flux);
extern ZTDLLEXPORT void ztFluxWriteComplete(ztFlux *flux);
extern ZTDLLEXPORT void ztFluxSrcChanged(ztFlux *flux);
extern ZTDLLEXPORT void ztFluxInitData(ztFlux *flux, const void *data);
extern ZTDLLEXPORT void ztFluxCallDataFunc(ztFlux *flux, ztFluxDataFuncType fn, void *user);
extern ZTDLLEXPORT void ztFluxEvaluate(ztFlux *flux, int mask);
extern ZTDLLEXPORT void ztFluxEvaluateEye(ztFlux *flux, int mask, const ztVec3 *eye);

extern ZTDLLEXPORT int ztFluxDefaultNumBuffers(int n);
extern ZTDLLEXPORT int ztGetFluxDefaultNumBuffers(void);
extern ZTDLLEXPORT ztFlux *ztGetFlux(const void *data);
extern ZTDLLEXPORT void *ztGetFluxCurDataFromData(void *data);
extern ZTDLLEXPORT void *ztGetFluxWritableDataFromData(void *data);
extern ZTDLLEXPORT void ztFluxWriteCompleteFromData(void *data);
extern ZTDLLEXPORT void ztFluxFrame(int frame);
extern ZTDLLEXPORT void ztFluxKeepFrame(int frame);
extern ZTDLLEXPORT void ztFluxShiftFrameByPID(int pid, int frame);
extern ZTDLLEXPORT int ztGetFluxFrame(void);
extern ZTDLLEXPORT void ztFluxEnableSyncGroup(unsigned int group);
extern ZTDLLEXPORT void ztFluxDisableSyncGroup(unsigned int group);
extern ZTDLLEXPORT int ztGetFluxEnableSyncGroup(unsigned int group);
extern ZTDLLEXPORT void ztFluxSyncGroupReady(unsigned int group);
extern ZTDLLEXPORT void ztFluxSyncComplete(void);
extern ZTDLLEXPORT unsigned int ztGetFluxNamedSyncGroup(const char *name);
extern ZTDLLEXPORT const char *ztGetFluxSyncGroupName(unsigned int group);
extern ZTDLLEXPORT int ztGetFluxNumNamedSyncGroups(void);

ZT_EXTERN_C_END

#endif /* ZT_FLUX_H */

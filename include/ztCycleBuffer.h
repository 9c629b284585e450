/* Cycle buffers: one data block kept in as many copies as there are
 * pipeline stages that may work on different frames at once. Every cycle
 * buffer uses the copy at one global index, ztCycleBuffer::curCBufIndex.
 * The frame loop fixes the number of copies once (config), calls frame()
 * once per frame and, with several copies, moves the index at the end of
 * each frame (setCurIndex). A writer that changes the current copy calls
 * changed(); frame() then carries the data forward into the copy the next
 * frame uses, frame after frame, until every copy holds it.
 *
 * Compiles as C and as C++ (in C the classes are opaque structs). */
#ifndef ZT_CYCLE_BUFFER_H
#define ZT_CYCLE_BUFFER_H

#include <ztBase.h>
#include <ztObject.h>

#ifdef __cplusplus
class ztCycleBuffer;
class ztCycleMemory;
class ztList;
#else
typedef struct ztCycleBuffer ztCycleBuffer;
typedef struct ztCycleMemory ztCycleMemory;
#endif

#ifdef __cplusplus

/* One copy: a memory block with two more header words (its owner and its
 * frame stamp) in front of the data. */
class ZTDLLEXPORT ztCycleMemory : public ztMemory {
public:
    explicit ztCycleMemory(ztCycleBuffer *owner);
    ~ztCycleMemory() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void setFrame(int f) { frame = f; }
    int getFrame() const { return (int)frame; }
    ztCycleBuffer *getCBuffer() const { return owner; }
    void *getData() const override;

protected:
    static ztType *classType;

private:
    friend class ztCycleBuffer;
    ztCycleBuffer *owner;
    intptr_t frame; /* a stamp in a pointer-sized word */
};

class ZTDLLEXPORT ztCycleBuffer : public ztObject {
public:
    explicit ztCycleBuffer(unsigned int size);
    ~ztCycleBuffer() override;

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
    /* The data of the current copy; NULL without copies. */
    void *getData() const override;
    void *getCurData() const { return getData(); }

    /* Copy i; NULL outside 0 .. copies - 1. */
    ztCycleMemory *getCMem(int i) const;
    /* Number of copies this buffer holds (0 when made before config). */
    int getNumCMems() const { return numCopies; }
    void changed();
    void init(const void *src);

    /* The cycle buffer holding copy data `data`, else NULL. */
    static ztCycleBuffer *getCBuffer(const void *data);

    /* ---- frame loop ---- */
    static int config(int n);
    static int getConfig();
    static int setCurIndex(int i);
    static int getCurIndex() { return curCBufIndex; }
    static int frame();
    static int getFrameCount();

    /* The index every reader and writer uses (the draw code reads it). */
    static int curCBufIndex;

    /* Buffers still carrying a change forward, and those changed since
     * the last frame() (for inspection). */
    static ztList *qv_getStaticList();
    static ztList *qv_getDynamicList();

protected:
    static ztType *classType;

private:
    ztCycleMemory **copies;
    int numCopies;
    int listedFrame; /* the cBufFrame this buffer was last listed as changed */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* Lock word guarding the change lists; made with the graphics state's
 * locks, which exist only with a semaphore arena (never here). */
extern ZTDLLEXPORT void *ztCBufLock;

extern ZTDLLEXPORT ztType *ztGetCMemClassType(void);
extern ZTDLLEXPORT ztCycleBuffer *ztGetCMemCBuffer(ztCycleMemory *cmem);
extern ZTDLLEXPORT int ztGetCMemFrame(ztCycleMemory *cmem);
extern ZTDLLEXPORT ztCycleBuffer *ztNewCBuffer(unsigned int size, void *arena);
extern ZTDLLEXPORT ztType *ztGetCBufferClassType(void);
extern ZTDLLEXPORT ztCycleMemory *ztGetCBufferCMem(ztCycleBuffer *cbuf, int i);
extern ZTDLLEXPORT void *ztGetCurCBufferData(ztCycleBuffer *cbuf);
extern ZTDLLEXPORT void ztCBufferChanged(ztCycleBuffer *cbuf);
extern ZTDLLEXPORT void ztInitCBuffer(ztCycleBuffer *cbuf, const void *src);
extern ZTDLLEXPORT int ztCBufferConfig(int n);
extern ZTDLLEXPORT int ztGetCBufferConfig(void);
extern ZTDLLEXPORT int ztCBufferFrame(void);
extern ZTDLLEXPORT int ztGetCBufferFrameCount(void);
extern ZTDLLEXPORT int ztGetCurCBufferIndex(void);
extern ZTDLLEXPORT int ztCurCBufferIndex(int i);
extern ZTDLLEXPORT ztCycleBuffer *ztGetCBuffer(const void *data);

ZT_EXTERN_C_END

#endif /* ZT_CYCLE_BUFFER_H */

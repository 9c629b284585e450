/* Display lists: the command stream that the cull stage records and the
 * draw stage replays.
 *
 * A list is a stream of 8-byte cells. A token is one opcode cell followed
 * by its argument cells; every token of the system is in ZTDL_TOKENS
 * below, with its opcode and the number of argument cells it takes. While
 * a list is the current display list (ztCurDList), the state setters,
 * matrix calls, attribute applies, texture operations and geometry-set
 * draws of the library write their tokens into it instead of calling
 * OpenGL; drawing the list runs each token through its handler.
 *
 * A flat list (ZTDL_FLAT) is a chain of chunks that grows as needed and
 * can be replayed any number of times. A ring list (ZTDL_RING) is one
 * chunk used circularly between a producer and a consumer.
 *
 * Compiles as C and as C++ (in C a ztDispList is an opaque struct). */
#ifndef ZT_DISPLIST_H
#define ZT_DISPLIST_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztGeoState.h>
#include <stdio.h>
#include <string.h>

/* List types. */
#define ZTDL_FLAT 0
#define ZTDL_RING 1

/* Interpreter results, and the commands of addCmd. */
#define ZTDL_END_OF_LIST  1
#define ZTDL_END_OF_FRAME 2
#define ZTDL_RETURN       3

/* setMode / getMode: the list records by compiling an OpenGL display list. */
#define ZTDL_MODE_COMPILE_GL 1

/* Every chunk has this many cells of spare room past its nominal end, so
 * that a token of at most this many cells (opcode included) that starts
 * before the end always fits. It is also the smallest chunk size. */
#define ZTDL_SPARE_CELLS 68
/* A variable-length token carries at most this many data cells. */
#define ZTDL_MAX_DATA_CELLS 65

/* One cell. The opcode is a 32-bit integer in the first four bytes of its
 * cell. An argument cell holds one 32-bit integer or float in its first
 * four bytes, one pointer or one 64-bit value (state masks, enable
 * tokens) in all eight, or two floats packed (matrices, colours). */
typedef union DLElt {
    int32_t i;
    uint32_t u;
    float f;
    void *p;
    uint64_t u64;
    int32_t i2[2];
    float f2[2];
} DLElt;

/* A chunk of a list: `cells` holds size + ZTDL_SPARE_CELLS cells, `end`
 * is cells + size (the nominal end), `next` the following chunk. */
typedef struct ztDLChunk {
    DLElt *cells;
    DLElt *end;
    struct ztDLChunk *next;
} ztDLChunk;

/* Argument-cell count of a token whose length is in the token: the
 * function or sprite cell, a count n, then n data cells (n + 2 in all). */
#define ZTDL_VAR_CELLS (-1)

/* The tokens: X(name, opcode, argument cells). The one table every
 * recorder, handler, preprocess pass and dump shares. */
#define ZTDL_TOKENS(X)                              \
    X(APPLYMTL, 0, 1)                               \
    X(APPLYLM, 1, 1)                                \
    X(APPLYTEX, 2, 1)                               \
    X(APPLYTEV, 3, 1)                               \
    X(APPLYCTAB, 4, 1)                              \
    X(APPLYFOG, 5, 1)                               \
    X(APPLYFRONTMTL, 6, 1)                          \
    X(APPLYBACKMTL, 7, 1)                           \
    X(APPLYHL, 8, 1)                                \
    X(APPLYFRUST, 9, 1)                             \
    X(APPLYLPSTATE, 10, 1)                          \
    X(APPLYTGEN, 11, 1)                             \
    X(APPLYLIGHTS, 12, 1)                           \
    X(LIGHTON, 13, 1)                               \
    X(LIGHTOFF, 14, 1)                              \
    X(APPLYTLOAD, 15, 1)                            \
    X(APPLYTLOAD_PARTIAL, 16, 2)                    \
    X(APPLYCLIPTEX, 17, 10)                         \
    X(APPLYVIRTUALCLIP, 18, 3)                      \
    X(APPLYCLIPCENTER, 19, 4)                       \
    X(CLEAR, 20, 3)                                 \
    X(DRAWDL, 21, 1)                                \
    X(DRAW_GSET_GSTATE, 22, 1)                      \
    X(DRAW_GSET, 23, 1)                             \
    X(DRAWGLOBJ, 24, 1)                             \
    X(DRAW_HL_GSET, 25, 1)                          \
    X(DRAWSTRING, 26, 1)                            \
    X(PUSHMATID, 27, 0)                             \
    X(SCALE, 28, 3)                                 \
    X(TRANS, 29, 3)                                 \
    X(ROT, 30, 2)                                   \
    X(PUSHMAT, 31, 0)                               \
    X(POPMAT, 32, 0)                                \
    X(MULTMAT, 33, 8)                               \
    X(LOADMAT, 34, 8)                               \
    X(BEGINSPRITE, 35, 1)                           \
    X(ENDSPRITE, 36, 0)                             \
    X(SPRITETRANS, 37, 3)                           \
    X(BEGINSPRITE_SINCOS, 38, ZTDL_VAR_CELLS)       \
    X(BEGINSPRITE_MAT, 39, ZTDL_VAR_CELLS)          \
    X(CULLFACE, 40, 1)                              \
    X(TRANSP, 41, 1)                                \
    X(AA, 42, 1)                                    \
    X(DECAL, 43, 1)                                 \
    X(DECALPLANE, 44, 1)                            \
    X(AFUNC, 45, 2)                                 \
    X(ENABLE, 46, 1)                                \
    X(DISABLE, 47, 1)                               \
    X(SHADEMODEL, 48, 1)                            \
    X(MSMASK, 49, 1)                                \
    X(GLNORMALIZE, 50, 1)                           \
    X(SAVEGS, 51, 1)                                \
    X(RESTOREGS, 52, 0)                             \
    X(FLUSHSTATE, 53, 0)                            \
    X(OVERRIDE, 54, 2)                              \
    X(ORFLAG, 55, 1)                                \
    X(LOADGSTATE, 56, 1)                            \
    X(LOADSTATE, 57, 1)                             \
    X(GSETFILTER, 58, 1)                            \
    X(GLOVERRIDE, 59, 2)                            \
    X(GSTATE_TABLE, 60, 1)                          \
    X(PUSHSTATE, 61, 0)                             \
    X(POPSTATE, 62, 0)                              \
    X(SELECTSTATE, 63, 1)                           \
    X(BASICSTATE, 64, 0)                            \
    X(TIMESTAMP, 65, 1)                             \
    X(OPEN_GFXSTATS, 66, 2)                         \
    X(CLOSE_GFXSTATS, 67, 1)                        \
    X(ENABLE_STATSHW, 68, 1)                        \
    X(DISABLE_STATSHW, 69, 1)                       \
    X(FORMAT_TEX, 70, 1)                            \
    X(LOAD_TEX, 71, 2)                              \
    X(FILL_TEX, 72, 14)                             \
    X(APPLY_TEX_LOD_BIAS, 73, 4)                    \
    X(APPLY_TEX_MIN_LOD, 74, 2)                     \
    X(APPLY_TEX_MAX_LOD, 75, 2)                     \
    X(APPLY_TEXLOD, 76, 1)                          \
    X(LOAD_MTEXTURE, 77, 8)                         \
    X(RASTER, 78, 3)                                \
    X(CALLIGRAPHIC, 79, 5)                          \
    X(SELECT_CALLIGRAPHIC, 80, 1)                   \
    X(NPDIST, 81, 1)                                \
    X(MODELMAT, 82, 8)                              \
    X(INVMODELMAT, 83, 8)                           \
    X(VIEWMAT, 84, 8)                               \
    X(INVVIEWMAT, 85, 8)                            \
    X(PROJMAT, 86, 8)                               \
    X(TEXMAT, 87, 8)                                \
    X(APPLYTEXMAT, 88, 1)                           \
    X(IDLETEX, 89, 1)                               \
    X(PIXSCALE, 90, 1)                              \
    X(CALLBACK, 91, ZTDL_VAR_CELLS)                 \
    X(FOGSCALE, 92, 1)                              \
    X(FOGOFFSET, 93, 2)

/* The control tokens of the interpreters (no argument cells). */
#define ZTDL_CONTROL_TOKENS(X)                      \
    X(SKIPWORDS, 94, 0)                             \
    X(ENDFRAME, 95, 0)                              \
    X(RETURN, 96, 0)

/* Opcodes: DL_APPLYMTL ... DL_FOGOFFSET, DL_SKIPWORDS, DL_ENDFRAME,
 * DL_RETURN. */
#define ZTDL_OPCODE_ENUM(name, op, cells) DL_##name = op,
enum ztDLOpcode {
    ZTDL_TOKENS(ZTDL_OPCODE_ENUM)
    ZTDL_CONTROL_TOKENS(ZTDL_OPCODE_ENUM)
    DL_NUM_HANDLED = 94, /* opcodes 0-93 have handlers */
    DL_NUM_OPCODES = 97
};
#undef ZTDL_OPCODE_ENUM

/* One row of the token table. */
typedef struct ztDLTokenInfo {
    int opcode;
    int cells; /* argument cells, or ZTDL_VAR_CELLS */
    const char *name;
} ztDLTokenInfo;

#ifdef __cplusplus
class ztDispList;
#else
typedef struct ztDispList ztDispList;
#endif

/* The global state's texture matrix after LOAD_MTEXTURE loaded one that
 * is no matrix object: equal to no real matrix, never read through. */
#define ZTDL_TEXMAT_UNKNOWN ((ztMatrix *)(intptr_t)-1)

/* A callback recorded into a list; called with a pointer to its data. */
typedef void (*ztDListFuncType)(void *data);

#ifdef __cplusplus

class ztGeoSet;

#define ZTDL_HANDLER_DECL(name, op, cells) static int qv_caseDL_##name(const DLElt *args);
#define ZTDL_PREPROCESS_DECL(name, op, cells)                               \
    static int qv_preprocessDL_##name(const DLElt *args);

class ZTDLLEXPORT ztDispList : public ztObject {
public:
    /* type ZTDL_FLAT or ZTDL_RING (any other value is taken as flat, with
     * a warning); chunk size in cells, raised to at least 68. */
    ztDispList(int type, int size);
    ~ztDispList() override;

    static void init();
    static ztType *getClassType() { return classType; }

    int getDListType() const { return type; }
    int getSize() const { return size; }
    void setMode(int mode, int value);
    int getMode(int mode) const;

    /* ---- virtual operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::getGLHandle;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int getGLHandle() const override;
    using ztObject::print;
    /* The readable dump: one line per token from the read position to the
     * end of the written tokens (or the first ENDFRAME or RETURN), with
     * the nested prints of the lists and sets drawn; answers 0. */
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- recording ---- */
    void open();
    static ztDispList *close();
    int reset();
    static int addCmd(int cmd);
    static int callback(ztDListFuncType fn, int nbytes, void *data);
    int qv_callbackValid(ztDListFuncType fn, int nbytes, void *data);
    int qv_callbackInvalid(ztDListFuncType fn, int nbytes, void *data, uint64_t mask);
    /* Copies nbytes of data behind a count cell; answers the cells
     * written (count cell included) or -1 when refused: a negative size,
     * NULL data of a positive size, or more data cells than fit beside
     * the cellsUsed the token already has. */
    int qv_appendData(int nbytes, const void *data, int cellsUsed);

    /* ---- replay ---- */
    int draw();
    int compile();
    int qv_drawFlat();
    int qv_drawRing();
    /* A flat list drawn: its GL display list in GL mode, else its cells.
     * A list in GL mode draws in every GL name space: where its GL list
     * is missing or older than its cells, the cells are compiled there
     * (replayed where no GL list can be begun); calls compiled straight
     * into its GL list (open in GL mode) draw only where that GL list
     * is. */
    int qv_drawNested();
    /* Replays this flat list into the recording list (the container)
     * through the preprocess handlers: the state is followed without
     * OpenGL, nested lists are flattened, and flag bit 0x1 offers the
     * sets drawn to their light-point pre-pass. Answers the interpreter's
     * result, or -1 when refused. */
    int preprocess(int flag);
    int qv_preprocess();
    /* The flag of the last preprocess. */
    static int _flag;

    /* ---- other ---- */
    int append(const ztDispList *src);
    /* Scratch memory that lives as long as the list's recording. */
    void *_getTmpMemory(int nbytes);
    /* Scratch memory for `count` elements of `elemBytes` bytes (room for
     * one at least) whose count the list answers later: NULL when it
     * cannot be had. */
    void *qv_getCountedMemory(int count, int elemBytes);
    /* The count given for memory of qv_getCountedMemory in this list's
     * scratch memory; -1 for any other address. */
    long qv_countedLength(const void *p) const;
    /* The flat list whose tokens are being replayed or preprocessed (the
     * innermost one), or NULL. */
    static const ztDispList *qv_replayingList() { return replayingList; }
    static const char *qv_getCmdString(int opcode);

    /* ---- the recording primitives, written inline by every recorder:
     * qv_cmd(opcode), the argument cells, qv_endCmd(). A token of more
     * than 68 cells first calls qv_forceCmdFit. ---- */
    void qv_cmd(int opcode)
    {
        if (type == ZTDL_RING)
            qv_ringWait();
        writePos->u64 = (uint32_t)opcode;
        ++writePos;
    }
    void qv_appendI32(int v)
    {
        writePos->u64 = (uint32_t)v;
        ++writePos;
    }
    void qv_appendF32(float v)
    {
        DLElt e;
        e.u64 = 0;
        e.f = v;
        *writePos++ = e;
    }
    void qv_appendPointer(const void *p)
    {
        writePos->p = (void *)p;
        ++writePos;
    }
    void qv_appendUI64(uint64_t v)
    {
        writePos->u64 = v;
        ++writePos;
    }
    /* n values packed two per cell; an odd last value takes a cell. */
    void qv_appendNI32(int n, const int *v) { qv_appendPacked(n, v); }
    void qv_appendNF32(int n, const float *v) { qv_appendPacked(n, v); }
    template <typename T> void qv_appendPacked(int n, const T *v)
    {
        static_assert(sizeof(T) == 4, "two values to a cell");
        for (int k = 0; k < n; k += 2) {
            DLElt e;
            e.u64 = 0;
            memcpy(&e, &v[k], 4);
            if (k + 1 < n)
                memcpy((char *)&e + 4, &v[k + 1], 4);
            *writePos++ = e;
        }
    }
    void qv_endCmd()
    {
        if (writePos >= tailChunk->end)
            qv_endLink();
        __atomic_store_n(&writeCount, writeCount + 1, __ATOMIC_RELEASE);
    }
    /* Whole one-cell tokens. */
    void qv_recordPointer(int opcode, const void *p)
    {
        qv_cmd(opcode);
        qv_appendPointer(p);
        qv_endCmd();
    }
    void qv_recordI32(int opcode, int v)
    {
        qv_cmd(opcode);
        qv_appendI32(v);
        qv_endCmd();
    }
    void qv_recordF32(int opcode, float v)
    {
        qv_cmd(opcode);
        qv_appendF32(v);
        qv_endCmd();
    }
    void qv_recordUI64(int opcode, uint64_t v)
    {
        qv_cmd(opcode);
        qv_appendUI64(v);
        qv_endCmd();
    }
    void qv_recordOp(int opcode)
    {
        qv_cmd(opcode);
        qv_endCmd();
    }
    /* A token holding one pointer of an object the list keeps a
     * reference on: a texture load until the token is first replayed, a
     * nested list until a ring reads the token; either until the list is
     * reset, copied over or destroyed. */
    void qv_recordReferenced(int opcode, void *obj, int extraCell);
    /* The object of such a token, and whether it still holds its
     * reference (the reference mark is the low bit of the cell). */
    static void *qv_referencedObject(const DLElt *cell)
    {
        return (void *)((uintptr_t)cell->p & ~(uintptr_t)1);
    }
    static int qv_holdsReference(const DLElt *cell) { return (int)((uintptr_t)cell->p & 1); }
    /* Releases the reference of such a token once (unrefDelete: an object
     * only the list still held is destroyed and the cell then holds NULL). */
    static void qv_releaseReferenced(const DLElt *cell);

    void qv_endLink();
    void qv_appendLink();
    void qv_forceCmdFit(int n);
    /* Forgets every recorded state value (the next values are recorded
     * in full, the next GeoState too). */
    void qv_invalidateState();
    /* The state shadow's rule for one token t about to be recorded:
     * answers 1 when the shadow already holds the value (`same`): then
     * ORFLAG t is recorded outside a GeoState record and nothing inside
     * one, and the caller records nothing. Otherwise t becomes known and
     * 0 is answered: the caller stores the value in shadowGState and
     * records its token. */
    int qv_shadowHolds(uint64_t t, int same);
    void qv_ringWait();

    /* The cells of the token whose opcode cell is `op` takes, opcode
     * included; 1 for an opcode outside the table. */
    static int qv_tokenLength(const DLElt *op);

    /* ---- the draw-time handlers, one per token: each takes its
     * token's first argument cell and answers its argument-cell count. */
    ZTDL_TOKENS(ZTDL_HANDLER_DECL)
    static int (*const dlSwitch[DL_NUM_HANDLED])(const DLElt *args);
    /* ---- the preprocess handlers, the same way round ---- */
    ZTDL_TOKENS(ZTDL_PREPROCESS_DECL)
    static int (*const dlPreprocess[DL_NUM_HANDLED])(const DLElt *args);

    /* ---- fields; the recorders of the state, texture and display code
     * read and write them inline ---- */
    int type;
    int size;
    /* State shadow: the elements whose last recorded value the shadow
     * GeoState holds. */
    uint64_t shadowValidMask;
    /* 1 while a GeoState's own tokens are recorded. */
    int16_t inGStateRecord;
    /* 0x1 GL mode; 0x100 no GL object id yet. */
    uint16_t modeFlags;
    int objectId;
    int stamp;
    /* The state shadow: the last value recorded for each element; its
     * modifiedMask holds the elements recorded outside any GeoState
     * record. Holds no references. */
    ztGeoState shadowGState;
    ztGeoState *lastGState;
    int matrixChanged;
    uint64_t lastOutsideMask;
    ztList *gstateTable;
    int readCount;
    int writeCount;
    DLElt *writePos;
    DLElt *readPos;
    ztDLChunk *readChunk;
    ztDLChunk *headChunk;
    ztDLChunk *tailChunk;
    void *scratchBlocks;
    char *scratchPos;

protected:
    static ztType *classType;

private:
    int qv_replay(int (ztDispList::*run)(), const char *refusal);
    /* The flat interpreter through a handler table; replaying through
     * dlSwitch, it runs the matrix tokens in place. */
    int qv_runFlatWith(int (*const *table)(const DLElt *));
    template <bool Replay> int qv_runFlatLoop(int (*const *table)(const DLElt *));
    int qv_runFlat();
    int qv_runPreprocess();
    int qv_runRing();
    ztDLChunk *qv_newChunk(int cells);
    void qv_freeChunk(ztDLChunk *chunk);
    void qv_growRing();
    void qv_restartScratch();
    void qv_releaseHeld();
    void qv_adoptToken(DLElt *token, const ztDispList *src);
    void qv_adoptArray(DLElt *cell, size_t bytes);
    void qv_adoptRasterArray(DLElt *cell, const ztDispList *src, int points);
    void qv_adoptCopied(const DLElt *from, const ztDispList *src);
    int qv_recordCallback(ztDListFuncType fn, int nbytes, const void *data);
    unsigned int qv_glName() const;
    unsigned int qv_makeGLName();
    /* Compiles the cells into the GL list of the current name space:
     * the interpreter's result, or -1 when no GL list can be made. */
    int qv_compileCells();
    void qv_copyTokens(const ztDispList *src);

    /* Nonzero while the list is being replayed (a list drawn inside
     * itself is skipped). */
    int replaying;
    static const ztDispList *replayingList;
    /* Tokens holding a reference recorded since the last reset. */
    int heldRefs;
    /* The stamp of the GL list's definition by open in GL mode (the name
     * space recorded it); 0 when the GL list, if any, holds the cells. */
    int directStamp;
};

#undef ZTDL_HANDLER_DECL
#undef ZTDL_PREPROCESS_DECL

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The list being recorded (NULL when none). */
extern ZTDLLEXPORT ztDispList *ztCurDList;
/* The OpenGL display list being compiled through a list in GL mode. */
extern ZTDLLEXPORT int ztCurGLDList;

/* The token table, indexed by opcode 0-96. */
extern ZTDLLEXPORT const ztDLTokenInfo ztDLTokenTable[DL_NUM_OPCODES];

/* The name tables of the readable dump: the print name of every opcode
 * (the token names, with five spare entries after RETURN), the names of
 * the interpreter results (0 "ERROR", then ZTDL_END_OF_LIST ...), and the
 * enable names by ZTEN_ token. */
#define ZTDL_NUM_CMD_STRS 102
#define ZTDL_NUM_ENA_STRS 18
extern ZTDLLEXPORT const char *const dlCmdStr[ZTDL_NUM_CMD_STRS];
extern ZTDLLEXPORT const char *const dlEndStr[4];
extern ZTDLLEXPORT const char *const dlEnaStr[ZTDL_NUM_ENA_STRS];

extern ZTDLLEXPORT ztDispList *ztNewDList(int type, int size, void *arena);
extern ZTDLLEXPORT ztType *ztGetDListClassType(void);
extern ZTDLLEXPORT int ztGetDListSize(const ztDispList *dl);
extern ZTDLLEXPORT void ztDListMode(ztDispList *dl, int mode, int value);
extern ZTDLLEXPORT int ztGetDListMode(const ztDispList *dl, int mode);
extern ZTDLLEXPORT int ztGetDListType(const ztDispList *dl);
extern ZTDLLEXPORT int ztDrawDList(ztDispList *dl);
extern ZTDLLEXPORT int ztCompileDList(ztDispList *dl);
extern ZTDLLEXPORT int ztPreprocessDList(ztDispList *dl, int flag);
extern ZTDLLEXPORT void ztOpenDList(ztDispList *dl);
extern ZTDLLEXPORT ztDispList *ztCloseDList(void);
extern ZTDLLEXPORT int ztAppendDList(ztDispList *dl, const ztDispList *src);
extern ZTDLLEXPORT void ztResetDList(ztDispList *dl);
extern ZTDLLEXPORT int ztAddDListCmd(int cmd);
extern ZTDLLEXPORT int ztDListCallback(ztDListFuncType fn, int nbytes, void *data);
extern ZTDLLEXPORT ztDispList *ztGetCurDList(void);
extern ZTDLLEXPORT void ztDrawGLObj(int glName);

ZT_EXTERN_C_END

#endif /* ZT_DISPLIST_H */

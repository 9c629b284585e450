// Writing draw-time handlers. Every handler takes its token's first
// argument cell (`a`) and answers its argument-cell count, which comes
// from the token table (or -1 for a token that cannot be read: the draw
// ends), so a handler is one line:
//
//     ZTDL_HANDLER(APPLYFOG, ((ztFog *)a[0].p)->qv_apply())
//
// A token whose operation belongs to a class not written yet has a
// handler that steps over its cells: ZTDL_PENDING(APPLYFOG). Filling it
// in is replacing that line with the ZTDL_HANDLER line.
#ifndef QV_GEOSET_DLHANDLERS_H
#define QV_GEOSET_DLHANDLERS_H

#include <ztDispList.h>

// ZTDL_CELLS_<name>: the argument cells of each fixed-length token.
#define ZTDL_CELLS_ENUM(name, op, cells) ZTDL_CELLS_##name = cells,
enum { ZTDL_TOKENS(ZTDL_CELLS_ENUM) };
#undef ZTDL_CELLS_ENUM

#define ZTDL_HANDLER(name, ...)                                             \
    int ztDispList::qv_caseDL_##name(const DLElt *a)                        \
    {                                                                       \
        (void)a;                                                            \
        __VA_ARGS__;                                                        \
        return ZTDL_CELLS_##name;                                           \
    }

#define ZTDL_PENDING(name) ZTDL_HANDLER(name, (void)0)

// The data cells of the variable-length token whose first argument cell
// is `a` (its count cell is a[1]). A count no token can hold (outside
// 0..ZTDL_MAX_DATA_CELLS) answers -1 after a warning: the handler then
// answers -1 and the interpreter ends the draw there, as for an unknown
// opcode.
int _qvDLDataCells(const DLElt *a, int opcode);

// The geometry-set draw of DRAW_GSET and DRAW_GSET_GSTATE.
void _qvDLDrawGSet(const DLElt *args);

#endif

// The draw index of a geometry set, the choice of the active draw table
// from the global draw modes, and the two shading functions every draw
// routine's prologue calls.
#include "geoset/drawindex.h"
#include "geoset/drawtables.h"
#include "geoset/gsprivate.h"

#include "state/hooks.h"

#include <ztGeoState.h>
#include <ztNotify.h>

#include <cstdint>

// Turns a set's type, bindings, index lists and packed format into table indices, so that a draw
// is one call through a function table. qv_computeIndex stores the indices in the set, and they go
// stale when its lists, bindings or flags change. Which table is used is shared static state:
// activeModeMask and the wireframe choice decide _ztGSetDrawFuncs, _ztGSetDirectDrawFuncs and
// _ztGLPrimTypes. A set that fails qvDrawFault gets the error index, and errDrawGSet runs the same
// test again to name the reason.
unsigned int ztGeoSet::activeModeMask = 0;
unsigned int ztGeoSet::filterMask = 0;

// Nonzero while compileGSet records a set's GL list; the shading functions then do nothing, so the
// list holds no shade model from them.
int _ztBuildingGSetObject = 0;

// Types 16 and 17 have no GL primitive of their own; like their
// neighbouring fan types they draw as line loops. The wireframe types
// 11-17 are outlines already: forced wireframe draws them with the same
// primitives. A wireframe strip, flat or not, is an open line: a loop
// would close it with an edge of no triangle.
const GLenum _ztGLPrimTypesNonWF[QV_DRAW_NUM_TYPES] = {
    GL_POINTS,         GL_LINES,          GL_LINE_STRIP,     GL_TRIANGLES,
    GL_QUADS,          GL_TRIANGLE_STRIP, GL_LINE_STRIP,     GL_TRIANGLE_STRIP,
    GL_POLYGON,        GL_TRIANGLE_FAN,   GL_TRIANGLE_FAN,   GL_LINE_LOOP,
    GL_LINE_LOOP,      GL_LINE_STRIP,     GL_LINE_STRIP,     GL_LINE_LOOP,
    GL_LINE_LOOP,      GL_LINE_LOOP};
// A loop draws one primitive per call. Type 3 is GL_TRIANGLES above but GL_LINE_LOOP here, so one
// run over all vertices would join separate triangles; vertArrayGenDrawGSet makes one run per
// primitive for this reason.
const GLenum _ztGLPrimTypesWF[QV_DRAW_NUM_TYPES] = {
    GL_POINTS,     GL_LINES,      GL_LINE_STRIP, GL_LINE_LOOP, GL_LINE_LOOP,
    GL_LINE_STRIP, GL_LINE_STRIP, GL_LINE_STRIP, GL_LINE_LOOP, GL_LINE_LOOP,
    GL_LINE_LOOP,  GL_LINE_LOOP,  GL_LINE_LOOP,  GL_LINE_STRIP, GL_LINE_STRIP,
    GL_LINE_LOOP,  GL_LINE_LOOP,  GL_LINE_LOOP};
const GLenum *_ztGLPrimTypes = _ztGLPrimTypesNonWF;

namespace {

constexpr unsigned int kVAFlags = ZTGS_F_VA_COORDS | ZTGS_F_VA_COLORS |
                                  ZTGS_F_VA_NORMALS | ZTGS_F_VA_TEXCOORDS;

// The internal wireframe form of a public triangle-based type.
int wireframeType(int type)
{
    switch (type) {
    case ZTGS_TRIS: return ZTGS_WF_TRIS;
    case ZTGS_QUADS: return ZTGS_WF_QUADS;
    case ZTGS_TRISTRIPS: return ZTGS_WF_TRISTRIPS;
    case ZTGS_FLAT_TRISTRIPS: return ZTGS_FLAT_WF_TRISTRIPS;
    case ZTGS_POLYS: return ZTGS_WF_POLYS;
    case ZTGS_TRIFANS: return ZTGS_WF_TRIFANS;
    case ZTGS_FLAT_TRIFANS: return ZTGS_FLAT_WF_TRIFANS;
    // Wireframe types map to themselves, so converting a type twice does no harm.
    default: return type;
    }
}

// The vertex-array index of a packed set (and its vertex-array flags).
// An overall colour or normal, and normals from the normal list, count
// only when their list exists.
unsigned int vertexArrayIndex(const ztGeoSet *g, unsigned int *vaFlags)
{
    // The index is a sum of independent parts: colour 0, 16 or 32, normal 0, 4, 8 or 12, texture
    // coordinate 0 or 2, coordinate 0 or 1, hence at most 47. Format 1 with per-vertex colours,
    // normals and texture coordinates gives 32 + 8 + 2 + 1 = 43. Per-primitive bindings add
    // nothing, because qv_computeIndex sends them to the general vertex-array routine.
    const int color = (g->bindings >> 3) & 3, normal = (g->bindings >> 1) & 3;
    unsigned int index = 0, flags = 0;
    if (color == ZTGS_PER_VERTEX) {
        flags |= ZTGS_F_VA_COLORS;
        index += 32;
    } else if (color == ZTGS_OVERALL && g->colorList) {
        index += 16;
    }
    if (normal == ZTGS_PER_VERTEX) {
        if (!qvFormatListNormals(g->packedFormat)) {
            flags |= ZTGS_F_VA_NORMALS;
            index += 8;
        } else if (g->normalList) {
            flags |= ZTGS_F_VA_NORMALS;
            index += 12;
        }
    } else if (normal == ZTGS_OVERALL && g->normalList) {
        index += 4;
    }
    if (g->bindings & 1) {
        flags |= ZTGS_F_VA_TEXCOORDS;
        index += 2;
    }
    if (qvFormatHasCoords(g->packedFormat)) {
        flags |= ZTGS_F_VA_COORDS;
        index += 1;
    }
    *vaFlags = flags;
    return index;
}

} // namespace

int qvDrawFault(const ztGeoSet *g)
{
    // Tested first, since a type out of range has no block in the draw tables and no entry in the
    // primitive tables.
    if (g->primType >= QV_DRAW_NUM_TYPES)
        return QV_FAULT_TYPE;
    const bool packed = g->flags & ZTGS_F_PACKED;
    if (!g->coordList && !packed)
        return QV_FAULT_COORDS;
    if (qv::gsIsStripType(g->primType) && !g->primLengths)
        return QV_FAULT_LENGTHS;
    if (packed) {
        // Drawn from the packed array when not indexed.
        const bool vertexArrays = !g->coordIndex;
        // An indexed packed set is drawn from its own lists and so needs coordList; a non-indexed
        // one may take its coordinates from the element instead.
        if (!g->coordList && (!vertexArrays || !qvFormatHasCoords(g->packedFormat)))
            return QV_FAULT_COORDS;
        if (vertexArrays && !g->packedAttrs) {
            unsigned int vaFlags;
            // Called only for the flags; the index is dropped.
            vertexArrayIndex(g, &vaFlags);
            const bool elementNormals = !qvFormatListNormals(g->packedFormat);
            // The packed array is required only if something is read from it. A format 3 set with
            // its own coordinates and list normals, and no per-vertex colours or texture
            // coordinates, passes without one.
            if ((vaFlags & (ZTGS_F_VA_COLORS | ZTGS_F_VA_TEXCOORDS | ZTGS_F_VA_COORDS)) ||
                ((vaFlags & ZTGS_F_VA_NORMALS) && elementNormals))
                return QV_FAULT_PACKED;
        }
    }
    return QV_FAULT_NONE;
}

int qvColorReach(const ztGeoSet *g)
{
    if (((g->bindings >> ZTGS_B_COLOR_SHIFT) & 3) == ZTGS_OFF)
        return 0;
    // With hi at -1, an untouched range would give a reach of 0.
    int lo = 0, hi = -1;
    const int count = g->getAttrRange(ZTGS_COLOR4, &lo, &hi);
    // A highest index of 9 gives a reach of 10, even if few of the entries below it are used.
    if (g->qv_isIndexed())
        return count > 0 && g->colorIndex ? hi + 1 : 0;
    return count;
}

void ztGeoSet::qv_computeIndex()
{
    // Overwrites the set's own type, and nothing here turns it back when the flag is cleared.
    if (flags & ZTGS_F_WIREFRAME)
        primType = static_cast<unsigned short>(wireframeType(primType));
    if (qv::gsIsStripType(primType))
        flags |= ZTGS_F_STRIP_TYPE;
    else
        flags &= ~ZTGS_F_STRIP_TYPE;

    const bool nonIndexed = coordIndex == nullptr;
    if (coordList || (flags & ZTGS_F_PACKED)) {
        if (nonIndexed)
            bindings |= ZTGS_B_NON_INDEXED;
        else
            bindings &= ~ZTGS_B_NON_INDEXED;
    }
    if (qvDrawFault(this) != QV_FAULT_NONE) {
        drawIndex = directIndex = objIndex = baseIndex = QV_DRAW_ERROR;
        return;
    }

    // Bindings without their list draw as unbound.
    unsigned int bits = bindings & 0x3f;
    // Only the local copy loses the bits; the set keeps its bindings, and vertexArrayIndex reads
    // those, since packed colours need no colorList.
    if ((bits & 0x18) && !colorList)
        bits &= ~0x18u;
    if ((bits & 0x6) && !normalList)
        bits &= ~0x6u;
    if ((bits & 0x1) && !texCoordList)
        bits &= ~0x1u;
    // Each type owns a block of QV_DRAW_BLOCK entries, and the low six binding bits choose the
    // routine within it. For packed arrays directIndex and objIndex are replaced below, while
    // baseIndex keeps this value.
    baseIndex = objIndex = directIndex =
        static_cast<unsigned short>(primType * QV_DRAW_BLOCK + bits);

    vaIndex = 0;
    flags &= ~kVAFlags;
    const bool vertexArrays = (flags & ZTGS_F_PACKED) && nonIndexed;
    if (vertexArrays) {
        const int color = (bindings >> 3) & 3, normal = (bindings >> 1) & 3;
        unsigned short special;
        if (packedFormat > 3 || color == ZTGS_PER_PRIM || normal == ZTGS_PER_PRIM)
            special = QV_DRAW_VA_GENERAL;
        else if (flags & ZTGS_F_STRIP_TYPE)
            special = QV_DRAW_VA_STRIPPED;
        else
            special = QV_DRAW_VA;
        directIndex = objIndex = special;
        unsigned int vaFlags;
        vaIndex = static_cast<unsigned char>(vertexArrayIndex(this, &vaFlags));
        flags |= vaFlags;
    }

    flags &= ~ZTGS_F_GENERAL;

    // Every attribute an immediate routine sends must be indexed exactly
    // when the coordinates are.
    if (!vertexArrays) {
        // Attributes dropped from bits are not checked, so a leftover index list does not matter.
        // Indexed coordinates with bound but non-indexed colours do fail, and only drawIndex then
        // becomes the error entry.
        if (((bits & 0x1) && (texCoordIndex == nullptr) != nonIndexed) ||
            ((bits & 0x18) && (colorIndex == nullptr) != nonIndexed) ||
            ((bits & 0x6) && (normalIndex == nullptr) != nonIndexed)) {
            drawIndex = QV_DRAW_ERROR;
            return;
        }
    }

    // The general routine takes precedence over compiling, because highlights, decal planes and
    // buffered lists must be resolved at each draw.
    if (hlight || decalPlane || (flags & ZTGS_F_HOLDERS)) {
        drawIndex = QV_DRAW_GENERAL;
        flags |= ZTGS_F_GENERAL;
    } else if (flags & ZTGS_F_COMPILE) {
        // objDrawGSet fills its list through objIndex, which therefore keeps naming a real drawing
        // routine.
        drawIndex = QV_DRAW_OBJECT;
    } else {
        drawIndex = directIndex;
    }
}

void ztGeoSet::qv_selectDrawFuncs()
{
    const ztGeoState *gs = ztCurGState;
    if (gs && gs->enWireframe) {
        _ztGSetDirectDrawFuncs = WFDrawFuncs.data();
        _ztGLPrimTypes = _ztGLPrimTypesWF;
    } else {
        _ztGSetDirectDrawFuncs = nonWFDrawFuncs.data();
        _ztGLPrimTypes = _ztGLPrimTypesNonWF;
    }
    // The sprite's bit is kept by its begin and end.
    unsigned int mask = activeModeMask & QV_MODE_SPRITE;
    if (gs) {
        if (gs->enColortable)
            mask |= QV_MODE_COLORTABLE;
        if (gs->enHighlighting)
            mask |= QV_MODE_HIGHLIGHT;
        if (gs->decal & ZTDECAL_PLANE)
            mask |= QV_MODE_DECAL_PLANE;
    }
    if (filterMask)
        mask |= QV_MODE_FILTER;
    activeModeMask = mask;
    // Must follow the table choice above, because the pointer itself is copied.
    _ztGSetDrawFuncs = mask ? _ztGSetGenDrawFuncs : _ztGSetDirectDrawFuncs;
}

void ztGeoSet::qv_setWFDrawMode(int on)
{
    _ztGSetDirectDrawFuncs = on ? WFDrawFuncs.data() : nonWFDrawFuncs.data();
    _ztGLPrimTypes = on ? _ztGLPrimTypesWF : _ztGLPrimTypesNonWF;
    // With a mode active the general table stays in place; its routine still reaches the new
    // direct table through qv_drawDirect.
    _ztGSetDrawFuncs = activeModeMask ? _ztGSetGenDrawFuncs : _ztGSetDirectDrawFuncs;
}

void ztGeoSet::qv_enableDrawMode(unsigned int bits)
{
    activeModeMask |= bits;
    _ztGSetDrawFuncs = _ztGSetGenDrawFuncs;
}

void ztGeoSet::qv_disableDrawMode(unsigned int bits)
{
    activeModeMask &= ~bits;
    // Other modes may still be on, so the direct table returns only when the last bit is gone.
    if (!activeModeMask)
        _ztGSetDrawFuncs = _ztGSetDirectDrawFuncs;
}

void ztGeoSet::qv_flatShade()
{
    if (_ztBuildingGSetObject)
        return;
    glShadeModel(GL_FLAT);
    // The GL call bypasses the state object, so the new model is recorded there by hand to keep
    // the two in step.
    if (ztGeoState *gs = ztCurGState) {
        gs->shadeModel = GL_FLAT;
        gs->shadeFlags |= ZTSHADE_DRAW_SET;
    }
    qvCountCall(QV_STAT_SHADEMODEL);
    qvCountChange(QV_STAT_SHADEMODEL);
}

void ztGeoSet::qv_gourShade()
{
    if (_ztBuildingGSetObject)
        return;
    glShadeModel(GL_SMOOTH);
    if (ztGeoState *gs = ztCurGState)
        gs->shadeModel = GL_SMOOTH;
    qvCountCall(QV_STAT_SHADEMODEL);
    qvCountChange(QV_STAT_SHADEMODEL);
}

void ztGeoSet::qv_drawDirect(char *coords, char *normals, char *colors, char *texCoords)
{
    // Skips _ztGSetDrawFuncs, so genDrawGSet can call this without coming back to itself.
    _ztGSetDirectDrawFuncs[directIndex](this, coords, normals, colors, texCoords);
}

void ztGeoSet::qv_setupWireframe() {}

// The graphics state reselects the tables through its hooks.
namespace {
struct InstallDrawTableHooks {
    // Runs during static initialization, so the hooks are filled without an explicit setup call.
    InstallDrawTableHooks()
    {
        _qvStateHooks.selectDrawFuncs = &ztGeoSet::qv_selectDrawFuncs;
        _qvStateHooks.setWFDrawMode = &ztGeoSet::qv_setWFDrawMode;
    }
} installDrawTableHooks;
} // namespace

int SizeOfRasterDrawFuncs() { return QV_DRAW_BLOCK; }
int GetGenDrawIndex() { return QV_DRAW_GENERAL; }

// Draws nothing; says why the set cannot be drawn.
void errDrawGSet(ztGeoSet *g, char *, char *, char *, char *)
{
    const unsigned long addr = reinterpret_cast<uintptr_t>(g);
    // An empty set is reported at debug level before any fault is looked for.
    if (g->numPrims <= 0) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztDrawGSet(0x%lx) ztGeoSet has no primitives.",
                 addr);
        return;
    }
    switch (qvDrawFault(g)) {
    case QV_FAULT_COORDS:
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztDrawGSet(0x%lx) ztGeoSet has no coordinates.",
                 addr);
        break;
    case QV_FAULT_TYPE:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDrawGSet(0x%lx) ztGeoSet has unknown primitive type %d.", addr,
                 g->primType);
        break;
    case QV_FAULT_LENGTHS:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDrawGSet(0x%lx) ztGeoSet has no primitive lengths.", addr);
        break;
    case QV_FAULT_PACKED:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDrawGSet(0x%lx) ztGeoSet has no packed attribute array.", addr);
        break;
    // qvDrawFault does not look for mixed indexing, so a set refused for that by qv_computeIndex
    // arrives here with QV_FAULT_NONE.
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDrawGSet(0x%lx) Cannot mixindexed and non-indexed attributes. Expect "
                 "garbage or core dump.",
                 addr);
        break;
    }
}

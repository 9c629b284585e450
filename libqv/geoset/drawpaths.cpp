// The special entries of the draw tables: the general routine (global
// draw modes and multi-buffered lists), the general vertex-array routine
// (packed formats the vertex-array routines do not take, per-primitive
// bindings), and the compiled GL list of a set.
#include "geoset/drawpaths.h"
#include "geoset/drawindex.h"
#include "geoset/drawtables.h"
#include "geoset/gsprivate.h"

#include "draw/drawbody.h"
#include "runtime/glext.h"
#include "state/hooks.h"

#include <ztColortable.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztHighlight.h>
#include <ztModes.h>
#include <ztSprite.h>
#include <ztState.h>

#include <GL/gl.h>
#include <limits.h>

float *_ztLPointRasterSizes = NULL;
float *_ztLPointRasterAlphaFactors = NULL;
int qvRasterPointLimit = INT_MAX;

namespace qv {

/* ---------------- classes the general routine calls ---------------- */

ztHighlight *gsResolveHlight(const ztGeoSet *g) { return ztHighlight::qv_resolveHlight(g); }

bool gsHlightAlone(const ztHighlight *h) { return (h->getMode() & ZTHL_ONLY) != 0; }

void gsDrawHlight(ztHighlight *h, ztGeoSet *g)
{
    h->qv_copyGSet(g);
    h->qv_draw();
}

bool gsSpriteActive() { return _ztCurSprite != NULL; }

void gsSpriteTransform(ztGeoSet *g, char **coords, char **normals)
{
    ztSprite *sprite = _ztCurSprite;
    if (sprite == NULL)
        return;
    sprite->qv_transform(g);
    *coords = static_cast<char *>(_ztSpriteCoords);
    *normals = static_cast<char *>(_ztSpriteNorms);
}

char *gsTableColors(const ztGeoSet *g, char *own)
{
    ztVec4 *table = ztCurCtab;
    if (table == NULL)
        return own;
    // The current table's size; the colour block's when the global state
    // no longer names the table those colours belong to.
    const ztGeoState *gs = ztCurGState;
    int size;
    if (gs && gs->colortable && gs->colortable->getColors() == table)
        size = gs->colortable->getCtabSize();
    else
        size = (int)(ztMemory::getSize(table) / sizeof(ztVec4));
    return qvColorsFitTable(g, size) ? reinterpret_cast<char *>(table) : own;
}

bool gsGLListBeingBuilt()
{
    if (qvDefiningGLList())
        return true;
    GLint name = 0;
    glGetIntegerv(GL_LIST_INDEX, &name);
    return name != 0;
}

} // namespace qv

namespace {

// The shading prologue of a set drawn as a whole (compiled list, general
// vertex arrays), from its flat and noPerVertex flags.
void setShadePrologue(const ztGeoSet *g)
{
    if (g->flags & ZTGS_F_FLAT)
        qvShadePrologue<QV_SHADE_FLAT>();
    else if (g->flags & ZTGS_F_NO_PER_VERTEX)
        qvShadePrologue<QV_SHADE_CONSTANT>();
    else
        qvShadePrologue<QV_SHADE_VARYING>();
}

// The current data of one of the set's lists when it is held in a flux
// or cycle buffer, else `arg`.
char *curData(const ztGeoSet *g, void *list, unsigned int holders, char *arg)
{
    const unsigned int held = g->flags & holders;
    return held ? static_cast<char *>(qv::gsCurData(list, held)) : arg;
}

constexpr unsigned int kColorHolders = ZTGS_F_CBUF_COLOR | ZTGS_F_FLUX_COLOR;
constexpr unsigned int kNormalHolders = ZTGS_F_CBUF_NORMAL | ZTGS_F_FLUX_NORMAL;
constexpr unsigned int kTexHolders = ZTGS_F_CBUF_TEXCOORD | ZTGS_F_FLUX_TEXCOORD;
constexpr unsigned int kCoordHolders = ZTGS_F_CBUF_COORD | ZTGS_F_FLUX_COORD;
constexpr unsigned int kPackedHolders = ZTGS_F_CBUF_PACKED | ZTGS_F_FLUX_PACKED;

} // namespace

void genDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    const unsigned int mode = ztGeoSet::activeModeMask;
    // One global mode and a set that needs nothing of its own.
    if (!(g->flags & ZTGS_F_GENERAL)) {
        switch (mode) {
        case QV_MODE_SPRITE:
            qv::gsSpriteTransform(g, &coords, &normals);
            g->qv_drawDirect(coords, normals, colors, texCoords);
            return;
        case QV_MODE_COLORTABLE:
            g->qv_drawDirect(coords, normals, qv::gsTableColors(g, colors), texCoords);
            return;
        case QV_MODE_FILTER:
            if (!ztGeoSet::qv_filter())
                g->qv_drawDirect(coords, normals, colors, texCoords);
            return;
        case QV_MODE_HIGHLIGHT:
            g->qv_drawHlighted(coords, normals, colors, texCoords);
            return;
        default:
            break;
        }
    }

    if (ztGeoSet::filterMask && ztGeoSet::qv_filter())
        return;
    if (g->decalPlane && (mode & QV_MODE_DECAL_PLANE))
        _ztApplyDecalPlane(g->decalPlane, 1);

    if ((g->flags & ZTGS_F_PACKED) && g->coordIndex == nullptr) {
        // Vertex arrays: the packed array travels in the colours argument.
        // (An indexed packed set is drawn by its immediate routine, from
        // its own lists.)
        coords = curData(g, g->coordList, kCoordHolders, coords);
        normals = curData(g, g->normalList, kNormalHolders, static_cast<char *>(g->normalList));
        colors = static_cast<char *>(qv::gsCurData(g->packedAttrs, g->flags & kPackedHolders));
    } else {
        colors = curData(g, g->colorList, kColorHolders, colors);
        if (ztCurGState && ztCurGState->enColortable)
            colors = qv::gsTableColors(g, colors);
        if (qv::gsSpriteActive() && !(_qvStateHooks.gfxFeatures() & 0x10000)) {
            qv::gsSpriteTransform(g, &coords, &normals);
        } else {
            coords = curData(g, g->coordList, kCoordHolders, coords);
            normals = curData(g, g->normalList, kNormalHolders, normals);
        }
        texCoords = curData(g, g->texCoordList, kTexHolders, texCoords);
    }

    // The marker (ztHighlight *)1 is no highlight of the set's own.
    if ((ztCurGState && ztCurGState->enHighlighting) || qv::gsIsHighlight(g->hlight))
        g->qv_drawHlighted(coords, normals, colors, texCoords);
    else
        g->qv_drawDirect(coords, normals, colors, texCoords);
}

/* ---------------- general vertex arrays ---------------- */

namespace {

// A GL primitive that draws a run of several primitives of its kind.
bool listPrimitive(GLenum prim)
{
    return prim == GL_POINTS || prim == GL_LINES || prim == GL_TRIANGLES || prim == GL_QUADS;
}

bool isLinePrimitive(GLenum prim)
{
    return prim == GL_LINES || prim == GL_LINE_STRIP || prim == GL_LINE_LOOP;
}

// The texture coordinate of a packed element, by format.
struct TexPart {
    GLint size;
    GLenum type;
    int bytes;
};

TexPart texPart(int format)
{
    if (format <= 3)
        return {2, GL_FLOAT, 8};
    if (format <= 6)
        return {2, GL_SHORT, 4};
    if (format <= 9)
        return {3, GL_FLOAT, 12};
    if (format <= 12)
        return {3, GL_SHORT, 8};
    return {2, GL_DOUBLE, 16};
}

// Formats whose normals come from the normal list.
bool listNormals(int format) { return format >= 3 && format <= 12 && format % 3 == 0; }

} // namespace

void vertArrayGenDrawGSet(ztGeoSet *g, char *coords, char *normals, char *, char *)
{
    const unsigned int f = g->flags;
    const int format = g->packedFormat;
    char *packed = static_cast<char *>(g->qv_getList(ZTGS_PACKED));
    const bool elementNormals = (f & ZTGS_F_VA_NORMALS) && !listNormals(format);
    if (packed == NULL &&
        ((f & (ZTGS_F_VA_COLORS | ZTGS_F_VA_TEXCOORDS | ZTGS_F_VA_COORDS)) || elementNormals))
        return;
    if (f & ZTGS_F_COUNTS_DIRTY)
        g->qv_computeCounts();

    setShadePrologue(g);

    const int color = (g->bindings >> ZTGS_B_COLOR_SHIFT) & 3;
    const int normal = (g->bindings >> ZTGS_B_NORMAL_SHIFT) & 3;
    const float *colorList = static_cast<const float *>(g->qv_getList(ZTGS_COLOR4));
    const float *normalList = static_cast<const float *>(g->qv_getList(ZTGS_NORMAL3));
    if (color == ZTGS_OVERALL && colorList)
        glColor4fv(colorList);
    if (normal == ZTGS_OVERALL && normalList)
        glNormal3fv(normalList);

    // The element: colour, normal, texture coordinate, coordinate.
    const TexPart tex = texPart(format);
    const int normalAt = (f & ZTGS_F_VA_COLORS) ? 4 : 0;
    const int texAt = normalAt + (elementNormals ? 8 : 0);
    const int coordAt = texAt + ((f & ZTGS_F_VA_TEXCOORDS) ? tex.bytes : 0);
    const int stride = coordAt + ((f & ZTGS_F_VA_COORDS) ? 12 : 0);
    const int count = g->numVerts;

    if (f & ZTGS_F_VA_COLORS) {
        qvglColorPointerEXT(4, GL_UNSIGNED_BYTE, stride, count, packed);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    if (f & ZTGS_F_VA_NORMALS) {
        if (elementNormals)
            qvglNormalPointerEXT(GL_SHORT, stride, count, packed + normalAt);
        else
            qvglNormalPointerEXT(GL_FLOAT, 0, count, normals);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (f & ZTGS_F_VA_TEXCOORDS) {
        qvglTexCoordPointerEXT(tex.size, tex.type, stride, count, packed + texAt);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (f & ZTGS_F_VA_COORDS)
        qvglVertexPointerEXT(3, GL_FLOAT, stride, count, packed + coordAt);
    else
        qvglVertexPointerEXT(3, GL_FLOAT, 0, count, coords);
    glEnableClientState(GL_VERTEX_ARRAY);

    const GLenum prim = _ztGLPrimTypes[g->primType];
    if (prim == GL_POINTS)
        qvPointSize(g);
    else if (isLinePrimitive(prim))
        qvLineWidth(g);

    // Per-primitive colours and normals before each primitive's run.
    const bool primNormals = normal == ZTGS_PER_PRIM && normalList;
    const bool primColors = color == ZTGS_PER_PRIM && colorList;
    auto run = [&](int i, long long first, int length) {
        if (primNormals)
            glNormal3fv(normalList + 3 * (size_t)i);
        if (primColors)
            glColor4fv(colorList + 4 * (size_t)i);
        if (length > 0)
            qvglDrawArraysEXT(prim, (GLint)first, length);
    };
    if (f & ZTGS_F_STRIP_TYPE) {
        // A hidden strip draws nothing and still owns its vertices.
        long long first = 0;
        for (int i = 0; g->primLengths && i < g->numPrims; ++i) {
            const int length = g->primLengths[i];
            run(i, first, length);
            first += length < 0 ? -(long long)length : length;
        }
    } else if (!primNormals && !primColors && listPrimitive(prim)) {
        run(0, 0, count);
    } else {
        // One run per primitive: its own colour and normal, or a GL
        // primitive (a wireframe loop) that draws one at a time.
        const int per = qvVertsPerPrim(g->primType);
        for (int i = 0; i < g->numPrims; ++i)
            run(i, (long long)i * per, per);
    }

    if (f & ZTGS_F_VA_COLORS)
        glDisableClientState(GL_COLOR_ARRAY);
    if (f & ZTGS_F_VA_NORMALS)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (f & ZTGS_F_VA_TEXCOORDS)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

/* ---------------- the compiled GL list ---------------- */

int compileGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    const unsigned int name = qv::gsFreshGLList(g->glId);
    if (name == 0)
        return 0;
    glNewList(name, GL_COMPILE);
    _ztBuildingGSetObject = 1;
    _ztGSetDirectDrawFuncs[g->objIndex](g, coords, normals, colors, texCoords);
    _ztBuildingGSetObject = 0;
    glEndList();
    g->directIndex = QV_DRAW_OBJECT;
    if (g->drawIndex != QV_DRAW_GENERAL)
        g->drawIndex = QV_DRAW_OBJECT;
    return 1;
}

void objDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    setShadePrologue(g);
    auto drawNow = [&] {
        _ztGSetDirectDrawFuncs[g->objIndex](g, coords, normals, colors, texCoords);
    };
    // The list holds the set's own lists: a draw with stand-ins (colour
    // table, sprite, current data of buffered lists) is drawn at once.
    if (coords != g->coordList || normals != g->normalList || colors != g->colorList ||
        texCoords != g->texCoordList) {
        drawNow();
        return;
    }
    const bool pending = g->flags & ZTGS_F_COMPILE_PENDING;
    if (pending || _ztIsDirty(g->glId, g->glStamp)) {
        // No GL list is begun inside another: the set is drawn at once
        // into the one being built, and compiled by a later draw.
        if (qv::gsGLListBeingBuilt() || !compileGSet(g, coords, normals, colors, texCoords)) {
            drawNow();
            return;
        }
        _ztDirtCheck(g->glId, g->glStamp);
        if (pending) {
            // Built for compile(), not drawn.
            g->flags &= ~ZTGS_F_COMPILE_PENDING;
            return;
        }
    }
    const unsigned int name = qv::gsGLListName(g->glId);
    if (name != 0)
        glCallList(name);
    else
        drawNow();
}

void objWireDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    _ztGSetDirectDrawFuncs[g->objIndex](g, coords, normals, colors, texCoords);
}

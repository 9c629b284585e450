// Vertex-array routines: a packed, non-indexed set drawn with one
// glDrawArrays for the whole set (drawVA_; one per triangle or quad drawn
// as an outline) or one per visible strip (drawVAS_), its attributes
// taken from the packed interleaved array.
#include "draw/drawbody.h"
#include "geoset/drawindex.h"
#include "geoset/gsprivate.h"
#include "runtime/glext.h"

namespace {

// The set's packed array: the current data of a buffered one.
char *qvPackedData(ztGeoSet *g)
{
    return static_cast<char *>(g->qv_getList(ZTGS_PACKED));
}

// The immediate routine of the set's block and slot can draw it when it
// has its coordinates and every per-vertex attribute in a list of its own,
// read as that routine reads it: a flat type's routine takes one normal
// per triangle, but normals from the normal list of a packed set come one
// per vertex.
bool qvHasOwnLists(const ztGeoSet *g)
{
    const int color = (g->bindings >> 3) & 3, normal = (g->bindings >> 1) & 3;
    if (normal == ZTGS_PER_VERTEX && qv::gsIsFlatType(g->primType) && qvPackedListNormals(g))
        return false;
    return g->coordList && (color != ZTGS_PER_VERTEX || g->colorList) &&
           (normal != ZTGS_PER_VERTEX || g->normalList) &&
           (!(g->bindings & 1) || g->texCoordList);
}

// Draws the set by the immediate routine of its block and slot from its
// own lists. The general routine hands a packed set's packed array over
// in the colours argument and its texture coordinates as the set stores
// them; the immediate routine reads float colours and texture
// coordinates, so it is given the set's colour list in place of the
// packed array and the current data of its texture-coordinate list.
void qvDrawBaseRoutine(ztGeoSet *g, char *coords, char *normals, char *colors, char *texCoords)
{
    if (colors != nullptr && colors == qvPackedData(g))
        colors = static_cast<char *>(g->qv_getList(ZTGS_COLOR4));
    if (g->flags & (ZTGS_F_CBUF_TEXCOORD | ZTGS_F_FLUX_TEXCOORD))
        texCoords = static_cast<char *>(g->qv_getList(ZTGS_TEXCOORD2));
    _ztGSetDirectDrawFuncs[g->baseIndex](g, coords, normals, colors, texCoords);
}

} // namespace

template <bool Stripped, int I>
void qvDrawVARoutine(ztGeoSet *g, char *coords, char *normals, char *packed, char *)
{
    constexpr int c = qvVAColor(I), n = qvVANormal(I);
    constexpr bool t = qvVATex(I), v = qvVACoords(I);
    // The element: colour (4 bytes), normal (3 shorts and padding), texture
    // coordinate (2 floats), coordinate (3 floats), each when present.
    constexpr int normalAt = c == 2 ? 4 : 0;
    constexpr int texAt = normalAt + (n == 2 ? 8 : 0);
    constexpr int coordAt = texAt + (t ? 8 : 0);
    constexpr int stride = coordAt + (v ? 12 : 0);

    if (g->flags & ZTGS_F_COUNTS_DIRTY)
        g->qv_computeCounts();
    const int count = g->numVerts;

    if (g->flags & ZTGS_F_FLAT)
        qvShadePrologue<QV_SHADE_FLAT>();
    else if constexpr (c == 2 || n >= 2)
        qvShadePrologue<QV_SHADE_VARYING>();
    else
        qvShadePrologue<QV_SHADE_CONSTANT>();

    if constexpr (c == 1)
        glColor4fv(static_cast<const float *>(g->qv_getList(ZTGS_COLOR4)));
    if constexpr (n == 1)
        glNormal3fv(static_cast<const float *>(g->qv_getList(ZTGS_NORMAL3)));

    if constexpr (c == 2)
        glEnableClientState(GL_COLOR_ARRAY);
    if constexpr (n >= 2)
        glEnableClientState(GL_NORMAL_ARRAY);
    if constexpr (t)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);

    if constexpr (!Stripped) {
        if (g->primType == ZTGS_POINTS)
            qvPointSize(g);
    } else {
        if (g->primType == ZTGS_LINESTRIPS || g->primType == ZTGS_FLAT_LINESTRIPS)
            qvLineWidth(g);
    }

    if constexpr (c == 2)
        qvglColorPointerEXT(4, GL_UNSIGNED_BYTE, stride, count, packed);
    if constexpr (n == 2)
        qvglNormalPointerEXT(GL_SHORT, stride, count, packed + normalAt);
    else if constexpr (n == 3)
        qvglNormalPointerEXT(GL_FLOAT, 0, count, normals);
    if constexpr (t)
        qvglTexCoordPointerEXT(2, GL_FLOAT, stride, count, packed + texAt);
    if constexpr (v)
        qvglVertexPointerEXT(3, GL_FLOAT, stride, count, packed + coordAt);
    else
        qvglVertexPointerEXT(3, GL_FLOAT, 0, count, coords);

    const GLenum prim = _ztGLPrimTypes[g->primType];
    if constexpr (!Stripped) {
        if (prim == GL_LINE_LOOP) {
            // Triangles or quads as outlines: a loop each.
            const int per = qvVertsPerPrim(g->primType);
            for (int first = 0; first + per <= count; first += per)
                qvglDrawArraysEXT(prim, first, per);
        } else {
            qvglDrawArraysEXT(prim, 0, count);
        }
    } else {
        const int *len = g->primLengths;
        int first = 0;
        for (int i = g->numPrims; i > 0; --i) {
            const int n = *len++;
            if (n > 0) {
                qvglDrawArraysEXT(prim, first, n);
                first += n;
            } else {
                first -= n;
            }
        }
    }

    if constexpr (c == 2)
        glDisableClientState(GL_COLOR_ARRAY);
    if constexpr (n >= 2)
        glDisableClientState(GL_NORMAL_ARRAY);
    if constexpr (t)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

#define QV_VA_ONE(I)                                                       \
    template void qvDrawVARoutine<false, I>(ztGeoSet *, char *, char *, char *, char *); \
    template void qvDrawVARoutine<true, I>(ztGeoSet *, char *, char *, char *, char *);
#define QV_VA_FOUR(I) QV_VA_ONE(I) QV_VA_ONE((I) + 1) QV_VA_ONE((I) + 2) QV_VA_ONE((I) + 3)
#define QV_VA_SIXTEEN(I)                                                   \
    QV_VA_FOUR(I) QV_VA_FOUR((I) + 4) QV_VA_FOUR((I) + 8) QV_VA_FOUR((I) + 12)
QV_VA_SIXTEEN(0)
QV_VA_SIXTEEN(16)
QV_VA_SIXTEEN(32)

void vertArrayDrawGSet(ztGeoSet *g, char *coords, char *normals, char *, char *)
{
    _ztGSetVADrawFuncs[g->vaIndex](g, coords, normals, qvPackedData(g), nullptr);
}

void vertArrayStrippedDrawGSet(ztGeoSet *g, char *coords, char *normals, char *, char *)
{
    _ztGSetVASDrawFuncs[g->vaIndex](g, coords, normals, qvPackedData(g), nullptr);
}

// Under forced wireframe: the immediate wireframe routine of the set's
// block and slot when the set's own lists hold everything it sends, else
// the vertex-array routine with the wireframe GL primitive.
void vertArrayWireDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors,
                           char *texCoords)
{
    if (qvHasOwnLists(g))
        qvDrawBaseRoutine(g, coords, normals, colors, texCoords);
    else
        vertArrayDrawGSet(g, coords, normals, colors, texCoords);
}

void vertArrayStrippedWireDrawGSet(ztGeoSet *g, char *coords, char *normals, char *colors,
                                   char *texCoords)
{
    if (qvHasOwnLists(g))
        qvDrawBaseRoutine(g, coords, normals, colors, texCoords);
    else
        vertArrayStrippedDrawGSet(g, coords, normals, colors, texCoords);
}

// The readable dump of a geometry set: a summary, the list pointers, and
// every attribute value and packed element.
#include <ztGeoSet.h>
#include <ztGeoState.h>

#include "geoset/drawindex.h"
#include "geoset/dumpaddr.h"
#include "geoset/gsprivate.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// Indexed directly by the value getPrimType answers, so the order of the names must follow the
// values of the constants. The range check in print keeps other values away from the table.
const char *const primStrs[11] = {
    "ZTGS_POINTS",         "ZTGS_LINES",  "ZTGS_LINESTRIPS", "ZTGS_TRIS",
    "ZTGS_QUADS",          "ZTGS_TRISTRIPS", "ZTGS_FLAT_LINESTRIPS", "ZTGS_FLAT_TRISTRIPS",
    "ZTGS_POLYS",          "ZTGS_TRIFANS", "ZTGS_FLAT_TRIFANS"};

// Indexed by a two-bit binding field, whose values 0 to 3 are covered by these four entries, so
// print masks with 3 and needs no range check.
const char *const bindStrs[4] = {"ZTGS_OFF", "ZTGS_OVERALL", "ZTGS_PER_PRIM",
                                 "ZTGS_PER_VERTEX"};

// Vertices of primitive i, and how many of its first vertices carry no
// per-vertex colour or normal (the FLAT types).
int vertsOf(const ztGeoSet *g, int publicType, int i)
{
    switch (publicType) {
    case ZTGS_POINTS: return 1;
    case ZTGS_LINES: return 2;
    case ZTGS_TRIS: return 3;
    case ZTGS_QUADS: return 4;
    // A length may be negative, so its magnitude is the vertex count. Without a length array the
    // answer is 0, and printValues then lists the primitive's own values but no vertices.
    default: return g->primLengths ? abs(g->primLengths[i]) : 0;
    }
}

int flatSkip(int publicType)
{
    // The first vertex of a line strip completes no segment: 5 vertices make 4 segments and take 4
    // colours, starting at vertex 1.
    if (publicType == ZTGS_FLAT_LINESTRIPS)
        return 1;
    // The first two vertices complete no triangle: a strip of 5 makes 3 triangles and takes 3
    // colours, at vertices 2, 3 and 4.
    if (publicType == ZTGS_FLAT_TRISTRIPS || publicType == ZTGS_FLAT_TRIFANS)
        return 2;
    return 0;
}

// One attribute of the value listing.
struct Attr {
    const char *label;  // for a missing list
    const char *format; // element number (or index), then up to 4 values
    const char *indexedFormat;
    // Set to ZTGS_OFF by printValues when the list or its needed index list is missing, so that
    // print is not reached with a null pointer.
    int binding;
    int size;           // floats per element
    const float *list;
    const unsigned short *index;
    // Runs on across primitives and moves only when an element is printed, so after a flat strip
    // of 5 vertices has used colours 0 to 2 the next strip starts at 3.
    int next = 0;       // the next per-vertex element

    // Writes element n (position n of the index list when indexed).
    void print(FILE *f, const std::string &prefix, int n) const
    {
        int e = index ? index[n] : n;
        // Elements lie back to back, so element 5 of a 3-float list starts at float 15.
        const float *v = list + (size_t)size * (size_t)e;
        // Holds the largest element, so size must not exceed 4. The zeros stand in for the
        // components a smaller element lacks.
        float x[4] = {0, 0, 0, 0};
        memcpy(x, v, sizeof(float) * (size_t)size);
        // All four values are passed whatever the attribute; printf evaluates and ignores
        // arguments beyond those the format names. Both formats must therefore start with the
        // prefix and the element number, followed by at most four floats.
        fprintf(f, index ? indexedFormat : format, prefix.c_str(), e, x[0], x[1], x[2], x[3]);
    }
};

void printLengths(const ztGeoSet *g, const char *prefix, FILE *f)
{
    fprintf(f, "%s  Strip Lengths:", prefix);
    if (g->primLengths == NULL) {
        fprintf(f, " NULL lengths array!\n");
        return;
    }
    int n = g->numPrims > 0 ? g->numPrims : 0;
    for (int i = 0; i < n; i++) {
        fprintf(f, " %d", g->primLengths[i]);
        // Breaks the line after every tenth length. With 23 lengths the breaks come after the 10th
        // and the 20th, and the test below the loop ends the last, partly filled line.
        if ((i + 1) % 10 == 0)
            fprintf(f, "\n%s\t\t", prefix);
    }
    if (n % 10 != 0)
        fprintf(f, "\n");
}

// The attribute values: overall ones, then per primitive its own values
// and its vertices' (coordinate first). An attribute bound without its
// list, or indexed without its index list, is named once as NULL and
// left out.
void printValues(const ztGeoSet *g, int publicType, const char *prefix, FILE *f)
{
    const bool indexed = g->qv_isIndexed();
    const int colorBind = (g->bindings >> ZTGS_B_COLOR_SHIFT) & 3;
    const int normalBind = (g->bindings >> ZTGS_B_NORMAL_SHIFT) & 3;
    Attr color = {"Color", "%sColor %4d:   R: %f\t G: %f\t B: %f\t A: %f\n",
                  "%sColor Index: %4d   R: %f\t G: %f\t B: %f\t A: %f\n", colorBind, 4,
                  (const float *)g->qv_getList(ZTGS_COLOR4), indexed ? g->colorIndex : NULL};
    Attr normal = {"Normal", "%sNormal %3d:  NX: %f\tNY: %f\tNZ: %f\n",
                   "%sNormal Index: %3d  NX: %f\tNY: %f\tNZ: %f\n", normalBind, 3,
                   (const float *)g->qv_getList(ZTGS_NORMAL3), indexed ? g->normalIndex : NULL};
    // Texture coordinates have a single binding bit, not a two-bit field, so they are either per
    // vertex or off and need no overall or per-primitive pass.
    Attr tex = {"TexCoord", "%sTexCoord %d:   S: %f\t T: %f\n",
                "%sTexCoord Index: %d   S: %f\t T: %f\n",
                (g->bindings & ZTGS_B_TEXCOORD) ? ZTGS_PER_VERTEX : ZTGS_OFF, 2,
                (const float *)g->qv_getList(ZTGS_TEXCOORD2), indexed ? g->texCoordIndex : NULL};
    Attr coord = {"Coord", "%sCoord %4d:   X: %f\t Y: %f\t Z: %f\n",
                  "%sCoord Index: %4d   X: %f\t Y: %f\t Z: %f\n", ZTGS_PER_VERTEX, 3,
                  (const float *)g->qv_getList(ZTGS_COORD3), indexed ? g->coordIndex : NULL};
    Attr *attrs[4] = {&coord, &color, &normal, &tex};
    for (Attr *a : attrs) {
        if (a->binding == ZTGS_OFF)
            continue;
        // Runs before anything is printed, and tests the index list only for an indexed set,
        // because a non-indexed one leaves index NULL on purpose.
        if (a->list == NULL || (indexed && a->index == NULL)) {
            fprintf(f, "%s%s %s: NULL\n", prefix, a->label, a->list == NULL ? "list" : "index list");
            a->binding = ZTGS_OFF;
        }
    }

    const std::string plain(prefix);
    const std::string overall = plain + (indexed ? ", Overall " : "Overall ");
    const std::string perPrim = plain + "Prim ";
    // An overall attribute uses element 0 alone, which for an indexed set is the element named by
    // the first index.
    for (Attr *a : {&color, &normal})
        if (a->binding == ZTGS_OVERALL)
            a->print(f, overall, 0);

    const int skip = flatSkip(publicType);
    // Normals a packed array's vertices read from the normal list come
    // one per vertex, whatever the type.
    const int normalSkip = qvPackedListNormals(g) ? 0 : skip;
    const int n = g->numPrims > 0 ? g->numPrims : 0;
    for (int i = 0; i < n; i++) {
        // A per-primitive attribute is addressed by the primitive number itself and leaves the
        // running counter alone.
        for (Attr *a : {&color, &normal})
            if (a->binding == ZTGS_PER_PRIM)
                a->print(f, perPrim, i);
        int verts = vertsOf(g, publicType, i);
        for (int v = 0; v < verts; v++) {
            if (coord.binding != ZTGS_OFF)
                coord.print(f, plain, coord.next++);
            for (Attr *a : {&color, &normal}) {
                // Colour and normal can skip different numbers of vertices in the same flat
                // primitive, so each is tested against its own first vertex.
                const int first = a == &normal ? normalSkip : skip;
                if (a->binding == ZTGS_PER_VERTEX && v >= first)
                    a->print(f, plain, a->next++);
            }
            if (tex.binding != ZTGS_OFF)
                tex.print(f, plain, tex.next++);
        }
    }
}

} // namespace

void printPackedAttrArray(ztGeoSet *set, const char *prefix, FILE *file)
{
    FILE *f = file ? file : stderr;
    const char *pre = prefix ? prefix : "";
    // Goes through qv_getList to reach the array to be read, where print tests only the stored
    // packedAttrs field. A null answer here ends the dump with nothing written.
    const unsigned char *packed = (const unsigned char *)set->qv_getList(ZTGS_PACKED);
    if (packed == NULL)
        return;
    const int format = set->packedFormat;
    const unsigned int va = set->flags;
    const bool hasColor = va & ZTGS_F_VA_COLORS;
    const bool listNormals = qvFormatListNormals(format);
    const bool hasNormal = (va & ZTGS_F_VA_NORMALS) != 0;
    // Normals can be enabled and still not be in the element: for a list-normal format they come
    // from the normal list and take no room in the stride.
    const bool elementNormal = hasNormal && !listNormals;
    const bool hasTex = va & ZTGS_F_VA_TEXCOORDS;
    const bool elementCoord = va & ZTGS_F_VA_COORDS;
    // Texture coordinate size by format (format 0 reads like format 2).
    const int texBytes = format <= 3 ? 8 : format <= 6 ? 4 : format <= 9 ? 12 : format <= 12 ? 8 : 16;
    // Offsets accumulate in the order colour, normal, texture coordinate, coordinate, and an
    // absent part adds nothing. With all four present and an 8-byte texture coordinate they are 0,
    // 4, 12 and 20, and the stride is 32.
    const int colorAt = 0;
    const int normalAt = colorAt + (hasColor ? 4 : 0);
    const int texAt = normalAt + (elementNormal ? 8 : 0);
    const int coordAt = texAt + (hasTex ? texBytes : 0);
    const int stride = coordAt + (elementCoord ? 12 : 0);
    const float *normals = (const float *)set->qv_getList(ZTGS_NORMAL3);
    const float *coords = (const float *)set->qv_getList(ZTGS_COORD3);
    const unsigned short *coordIndex = set->qv_isIndexed() ? set->coordIndex : NULL;
    const std::string sub = std::string(pre) + "   ";
    const char *s = sub.c_str();

    auto element = [&](int prim, int vertex, long long n) {
        // n counts vertices over the whole set, not within a primitive, and is widened before the
        // multiplication so that a large array does not overflow an int.
        const unsigned char *e = packed + (size_t)stride * (size_t)n;
        fprintf(f, "%s packed prim %d vertex %d:\n", pre, prim, vertex);
        if (hasColor) {
            uint32_t c;
            // The bytes are copied into one integer and shown in the host's order: on a
            // little-endian machine the bytes 11 22 33 44 print as 0x44332211.
            memcpy(&c, e + colorAt, 4);
            fprintf(f, "%s color4ub: 0x%x\n", s, c);
        }
        if (elementNormal) {
            // Three shorts fill 6 of the 8 bytes reserved for the normal; the last two are not
            // printed.
            short nv[3];
            memcpy(nv, e + normalAt, sizeof nv);
            fprintf(f, "%s norm     3s: NX: %i\t NY: %i\t NZ: %i\n", s, nv[0], nv[1], nv[2]);
        } else if (hasNormal && normals != NULL) {
            // Taken straight by vertex number, without an index list and without the flat types'
            // skip, matching normalSkip in printValues.
            const float *nv = normals + 3 * n;
            fprintf(f, "%s norm    3f: NX: %f\t NY: %f\t NZ: %f\n", s, nv[0], nv[1], nv[2]);
        }
        if (hasTex) {
            const unsigned char *t = e + texAt;
            if (format <= 3 || (format >= 7 && format <= 9)) {
                float tv[3];
                memcpy(tv, t, format <= 3 ? 8 : 12);
                if (format <= 3)
                    fprintf(f, "%s texcoord 2f:  S: %f\t  T: %f\n", s, tv[0], tv[1]);
                else
                    fprintf(f, "%s texcoord 3f:  S: %f\t  T: %f\t  R: %f\n", s, tv[0], tv[1],
                            tv[2]);
            } else if (format <= 12) {
                // Formats 4 to 6 use both shorts of a 4-byte slot. Formats 10 to 12 read three
                // shorts, 6 bytes, out of an 8-byte slot.
                short tv[3];
                memcpy(tv, t, format <= 6 ? 4 : 6);
                if (format <= 6)
                    fprintf(f, "%s texcoord 2s:  S: %i\t  T: %i\n", s, tv[0], tv[1]);
                else
                    fprintf(f, "%s texcoord 3s:  S; %i\t  T; %i\t  R: %i\n", s, tv[0], tv[1],
                            tv[2]);
            } else {
                double tv[2];
                memcpy(tv, t, sizeof tv);
                fprintf(f, "%s texcoord 2d:  S: %g\t  T: %g\n", s, tv[0], tv[1]);
            }
        }
        float cv[3];
        if (elementCoord) {
            memcpy(cv, e + coordAt, sizeof cv);
        } else if (coords != NULL) {
            // Coordinates kept outside the element follow the set's coordinate index when there is
            // one, otherwise the vertex number.
            memcpy(cv, coords + 3 * (coordIndex ? coordIndex[n] : n), sizeof cv);
        } else {
            // Leaves only this element's coordinate line out; the loops below go on with the next
            // element.
            return;
        }
        fprintf(f, "%s coord    3f:  X: %f\t  Y: %f\t  Z: %f\n", s, cv[0], cv[1], cv[2]);
    };

    long long n = 0;
    // The packed elements carry no primitive boundaries, so strip lengths are what divides them;
    // without lengths nothing can be listed.
    if (qv::gsIsStripType(set->primType)) {
        if (set->primLengths == NULL)
            return;
        for (int i = 0; i < set->numPrims; i++) {
            int len = abs(set->primLengths[i]);
            for (int v = 0; v < len; v++)
                element(i, v, n++);
        }
    } else {
        // Types with a fixed vertex count are listed as one run under primitive 0. This relies on
        // numVerts, which print brings up to date before calling here.
        for (int v = 0; v < set->numVerts; v++)
            element(0, v, n++);
    }
}

int ztGeoSet::print(unsigned int which, unsigned int verbose, const char *prefix,
                    FILE *file) const
{
    // Printing changes nothing but the counts, which are recomputed first.
    ztGeoSet *self = const_cast<ztGeoSet *>(this);
    if (flags & ZTGS_F_COUNTS_DIRTY)
        self->qv_computeCounts();
    const char *p = prefix ? prefix : "";
    FILE *f = file ? file : stderr;

    fprintf(f, "%sGeoSet: %p {\n", p, (const void *)this);
    ztGeoState *gs = qv_getGState();
    // The DumpAddr temporary lives until the end of this full expression, so its text may be used
    // in the call but not kept for later.
    fprintf(f, "%s  GeoState: %s\n", p, qv::DumpAddr(gs).text);
    if (gs != NULL)
        gs->print(which, verbose, p, f);

    const int type = getPrimType();
    fprintf(f, "%s  Primitive: ", p);
    if (type >= 0 && type <= ZTGS_FLAT_TRIFANS)
        fprintf(f, "%s", primStrs[type]);
    else
        fprintf(f, "Primitive type Unknown: %d ", type);
    fprintf(f, "%s", qv_isIndexed() ? ", INDEXED" : ", NON-INDEXED");
    fprintf(f, ", ztPrims=%d, glPrims=%d, verts=%d\n", numPrims, numGLPrims, numVerts);

    fprintf(f, "%s    Attribute Bindings:\n", p);
    fprintf(f, "%s\tZTGS_COLOR4=%s  ", p, bindStrs[(bindings >> ZTGS_B_COLOR_SHIFT) & 3]);
    fprintf(f, "ZTGS_NORMAL3=%s  ", bindStrs[(bindings >> ZTGS_B_NORMAL_SHIFT) & 3]);
    fprintf(f, "ZTGS_TEXCOORD2=%s  ",
            bindStrs[(bindings & ZTGS_B_TEXCOORD) ? ZTGS_PER_VERTEX : ZTGS_OFF]);
    fprintf(f, "Packed=%d\n", (flags & ZTGS_F_PACKED) ? 1 : 0);

    // The levels add up: above 1 the pointers are printed, above 2 the values as well.
    if (verbose > 1) {
        fprintf(f, "%s  Attribute List Pointers: ", p);
        const struct {
            const char *name;
            const void *list;
        } lists[5] = {{"ZTGS_COORD3", coordList},
                      {"ZTGS_COLOR4", colorList},
                      {"ZTGS_NORMAL3", normalList},
                      {"ZTGS_TEXCOORD2", texCoordList},
                      {"PackedAttrs", packedAttrs}};
        for (const auto &l : lists)
            fprintf(f, "\n%s    %s:\t%s ", p, l.name, qv::DumpAddr(l.list).text);
        fprintf(f, "\n");
        fprintf(f, "%s  Attribute Index List Pointers: ", p);
        const struct {
            const char *name;
            const void *list;
        } indices[4] = {{"ZTGS_COLOR4", colorIndex},
                        {"ZTGS_NORMAL3", normalIndex},
                        {"ZTGS_TEXCOORD2", texCoordIndex},
                        {"ZTGS_COORD3", coordIndex}};
        for (const auto &l : indices)
            fprintf(f, "\n%s    %s:\t%s ", p, l.name, qv::DumpAddr(l.list).text);
        fprintf(f, "\n");
    }

    if (verbose > 2) {
        // The stored type decides whether lengths are listed, whereas printValues is given the
        // type getPrimType answers.
        if (qv::gsIsStripType(primType))
            printLengths(this, p, f);
        printValues(this, type, p, f);
        if (packedAttrs != NULL)
            printPackedAttrArray(self, p, f);
    }

    fprintf(f, "%s} GeoSet: %p\n", p, (const void *)this);
    fflush(f);
    return 1;
}

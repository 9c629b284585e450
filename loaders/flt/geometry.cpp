// The geometry conversion: every face and light point becomes one
// primitive with its vertices' coordinates, colours, normals and texture
// coordinates, bound to a shared geostate and added to a private builder
// of that geostate; a run of faces ends as geodes and billboards, and
// subfaces as layers with one child per decal level.
#include "geometry.h"
#include "guard.h"
#include "hier.h"
#include "sharedstate.h"

#include <ztArena.h>
#include <ztBillboard.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLayer.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztSequence.h>
#include <ztSwitch.h>
#include <ztdu.h>
#include <ztu.h>

#include <math.h>
#include <string.h>

#include <array>
#include <unordered_map>
#include <vector>

// While nonzero, BindPolygon leaves normals unbound even when all the vertices of a face have one.
int FlatFlag = 0;

namespace {

// Builders of one geostate: draped, plain, point and axial billboards.
enum { B_DRAPED, B_PLAIN, B_POINT_BB, B_AXIAL_BB, B_KINDS };
// One geostate's four builders, indexed by the kinds above. An entry stays NULL until builderFor
// is first asked for that kind.
typedef std::array<ztdGeoBldr *, B_KINDS> BldrSet;

// The one scratch primitive: a face, light point or mesh polygon is read into it, bound and given
// to a builder before the next one overwrites it. startGeometry makes it, CheckGeomSize enlarges
// it, and geomExit leaves it in place for the next load.
ztdGeom *Polygon = NULL;
// State of the face being read. The vertex functions raise its numColors, numNormals and
// numTexCoords as they fill Polygon, and BindPolygon and finishFace compare these counts with the
// number of vertices.
vkPolyState PolyState;
// Indexed by geostate index. The builders outlive a make and are used again for the next run of
// faces; dropCollected and geomExit delete them.
std::vector<BldrSet> GeoBldrList;
std::vector<int> Pending; // geostate indices with primitives since the last make
// One flag per geostate index, set while that index is in Pending, so that builderFor adds an
// index once however many faces share the geostate.
std::vector<char> IsPending;
// Adapters gathered for the draped geometry of the current run. makeGeometry hands them to the
// draped geode, or deletes them when nothing holds a reference, and starts the next run with NULL.
fltAdapters *DrapedAdapters = NULL;

// fltMakeGeometry's work, which the load's own calls run unguarded: an
// exception there ends the whole load.
ztNode *makeGeometry(VkFile *file);

// The vertices of one face: which got a colour, normal, texture coordinate.
std::vector<unsigned char> HasNorm, HasTex;
// A vertex list with its continuation records, gathered.
std::vector<uint8_t> Whole;

// Decal levels a subface block converts at most.
const int MaxDecalLevels = 256;

struct GeomStats {
    // Histograms by number of vertices, index 0 to 256. Larger primitives are left out of both.
    int polys[257], lines[257];
    int concave;
    int lpOmni, lpUni, lpBi;
    int geosets;
    int indLines, stripLines, lineStrips, points;
    int stripTris, triStrips, indTris, indQuads;
    long long given; // primitives given to the builders, copies left out
};
GeomStats GStats;

// The vertex records of each file's vertex palette, by offset, and the
// offsets that named none (reported once per file).
struct PaletteIndex {
    // One entry per byte of the palette, true where a vertex record starts. It stays empty for a
    // file without a usable palette, so that all lookups fail the size test in vertexAt.
    std::vector<bool> starts;
    bool reported = false;
    bool shortFace = false, oddMorph = false;
    bool multitexture = false, badPrimitive = false;
};
// Keyed by the file's address. geomInit and geomExit empty it, since a later file could be
// allocated at the same address and would find the offsets of the earlier one.
std::unordered_map<const VkFile *, PaletteIndex> Palettes;

int opcodeAt(const uint8_t *p) { return fltRecord::at(p, 0).opcode; }
int lengthAt(const uint8_t *p) { return fltRecord::at(p, 0).length; }

PaletteIndex &paletteOf(VkFile *file)
{
    // The index is built at the first request for a file and kept. A palette that is absent or has
    // an impossible length still gets an entry, with no vertex in it, so the check is not
    // repeated.
    auto it = Palettes.find(file);
    if (it != Palettes.end())
        return it->second;
    PaletteIndex &pi = Palettes[file];
    if (file->vertexPalette != NULL) {
        const fltRecord pal = fltRecord::at(file->vertexPalette, 0);
        const int32_t len = pal.get<int32_t>(4, 0);
        // The hierarchy checked that the palette ends on a record boundary
        // inside the file.
        if (len >= 8 && len <= file->end - file->vertexPalette) {
            pi.starts.assign((size_t)len, false);
            // Offsets count from the start of the palette record, so the first vertex sits at
            // pal.length. After an 8-byte palette header, 40-byte vertices are marked at 8, 48, 88
            // and so on.
            for (int32_t off = pal.length; off < len;) {
                const fltRecord v = fltRecord::at(file->vertexPalette, (size_t)off);
                // A record shorter than its 4-byte header or running past the palette ends the
                // scan; a length of 0 would otherwise hold the loop at one offset for ever.
                // Vertices marked before it stay usable.
                if (v.length < 4 || v.length > len - off)
                    break;
                if (v.opcode >= 68 && v.opcode <= 71)
                    pi.starts[(size_t)off] = true;
                off += v.length;
            }
        }
    }
    return pi;
}

// The vertex record at a vertex-list offset, or NULL (counted).
const uint8_t *vertexAt(VkFile *file, uint32_t off)
{
    PaletteIndex &pi = paletteOf(file);
    // The size test comes first, because the offset is whatever the vertex list holds. An offset
    // inside the palette that points into the middle of a vertex is refused as well.
    if (off < pi.starts.size() && pi.starts[off])
        return file->vertexPalette + off;
    if (!pi.reported) {
        pi.reported = true;
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT,
                 "  vertex offset %u names no vertex of the palette in %s, vertex skipped", off,
                 file->name);
    }
    return NULL;
}

// A face or mesh that a multitexture record follows keeps its base
// layer; the layers above it are reported once per file.
void noteMultitexture(VkFile *file, const fltRecord &r)
{
    PaletteIndex &pi = paletteOf(file);
    if (pi.multitexture || r.getBE<uint32_t>(4, 0) == 0)
        return;
    pi.multitexture = true;
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
             "  texture layers above the base layer in %s are not drawn", file->name);
}

// A face field at or after byte 44: absent in records shorter than 80
// bytes, converted in 80-byte records, in file order in longer ones.
template <class T> T faceField(const fltRecord &r, int off, T absent)
{
    if (r.length < 80)
        return absent;
    return r.length == 80 ? r.get<T>(off, absent) : r.getBE<T>(off, absent);
}

// A 32-bit field that the pass converted when `converted`, else left in
// file order.
uint32_t field32(const fltRecord &r, int off, bool converted)
{
    return converted ? r.get<uint32_t>(off, 0) : r.getBE<uint32_t>(off, 0);
}

// ---- the face's colours ----

// The face's primary (which 0) or alternate (1) colour value; false when
// it has none.
bool polyColor(VkFile *file, const fltRecord &r, int which, bool packed, uint32_t *v)
{
    // Before revision 1420, and before 1510 for unpacked faces, the colour is a 16-bit index at
    // byte 20 (primary) or 22 (alternate). Below 1420 an index from 4152 up means no colour; after
    // that just 0xffff does.
    if (file->revision < 1420 || (file->revision < 1510 && !packed)) {
        *v = r.get<uint16_t>(20 + 2 * which, 0xffff);
        return file->revision < 1420 ? *v < 4152 : *v != 0xffff;
    }
    // A packed colour at byte 56 or 60 counts as present whatever its value, since all 32 bits can
    // be a real colour. The index form at byte 68 or 72 keeps 0xffffffff for none.
    if (packed) {
        *v = faceField<uint32_t>(r, 56 + 4 * which, 0xffffffffu);
        return true;
    }
    *v = faceField<uint32_t>(r, 68 + 4 * which, 0xffffffffu);
    return *v != 0xffffffffu;
}

void convColor(float *out, bool packed, uint32_t v, float alpha)
{
    // The face's alpha is written again after the conversion, so whatever vkConvColor leaves in
    // the fourth component does not reach the vertex.
    vkConvColor(out, packed ? 1 : 0, v, alpha);
    out[3] = alpha;
}

void InitPolyStateForPolygon(VkFile *file, const fltRecord &r, const Ahead &a)
{
    // Fills PolyState from a face record, or from the 80-byte face fltAddMesh composes.
    // vkInitPolyState goes first because many fields below are set just under a condition and
    // otherwise keep its defaults.
    vkPolyState &ps = PolyState;
    vkInitPolyState(&ps, file->unitMult);
    // The identifier is 8 bytes and need not end in a zero, hence the terminator written after the
    // copy.
    memcpy(ps.name, r.p + 4, 8);
    ps.name[8] = '\0';
    ps.irMaterialCode = r.get<int32_t>(36, -1);
    // The record stores transparency, not opacity: 0 gives alpha 1.0, 65535 gives 0.0, and 16384
    // gives about 0.75.
    ps.alpha = 1.0f - (float)r.get<uint16_t>(40, 0) / 65535.0f;
    ps.templateType = r.get<uint8_t>(25, 0);
    ps.drawType = r.get<uint8_t>(18, 0);
    ps.detailIndex = r.get<int16_t>(26, -1);
    ps.textureIndex = r.get<int16_t>(28, -1);
    ps.materialIndex = r.get<int16_t>(30, -1);
    ps.smc = r.get<int16_t>(32, 0);
    ps.fid = r.get<int16_t>(34, 0);
    const uint32_t flags = faceField<uint32_t>(r, 44, 0);
    const bool packed = file->revision >= 1420 && (flags & 0x10000000u);
    ps.flags = VK_PS_LP_SIZEMODE;
    if (packed)
        ps.flags |= VK_PS_PACKED;
    if (file->revision >= 1510 && (flags & 0x04000000u))
        ps.flags |= VK_PS_HIDDEN;
    if (file->revision >= 1420) {
        // The light mode holds two choices: 0 is neither, 1 shaded by vertex colours, 2 lit by
        // normals, 3 both. Revisions before 1420 have no such field here and their faces are lit.
        const int mode = faceField<uint8_t>(r, 48, 0);
        if (mode == 2 || mode == 3)
            ps.flags |= VK_PS_LIT;
        if (mode == 1 || mode == 3)
            ps.flags |= VK_PS_SHADED;
    } else {
        ps.flags |= VK_PS_LIT;
    }
    uint32_t v;
    if (polyColor(file, r, 0, packed, &v))
        ps.flags |= VK_PS_COLOR1, ps.color1 = v;
    if (polyColor(file, r, 1, packed, &v))
        ps.flags |= VK_PS_COLOR2, ps.color2 = v;
    if (ps.detailIndex >= 0)
        ps.flags |= VK_PS_DETAIL;
    // The texture mapping index is read from revision 1510 on, and a negative index leaves the
    // flag off.
    if (file->revision >= 1510) {
        ps.texMapIndex = faceField<int16_t>(r, 64, -1);
        if (ps.texMapIndex >= 0)
            ps.flags |= VK_PS_TEXMAP;
    }
    if (a.adapter != NULL)
        ps.flags |= VK_PS_DRAPED;
}

int GetLiteDir(const fltRecord &r)
{
    // Answers 0, 1 or 2. Any other value is reported and becomes 0, which keeps the draw type made
    // from it, 8 + dir, within the 8 to 10 that BindPolygon and countPrim take as points.
    const int32_t dir = r.get<int32_t>(96, 0);
    if (dir < 0 || dir > 2) {
        char name[9];
        memcpy(name, r.p + 4, 8);
        name[8] = '\0';
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  GetLiteDir(%s) unknown dirType %d", name, dir);
        return 0;
    }
    return dir;
}

// The 80-byte adapter a draped light point without one gets.
uint8_t DefaultAdapter[80];

// The flags word of a light-point record. The format numbers its bits from
// the most significant end: bit n is 0x80000000 >> n, as stored databases
// and other tools set them.
constexpr uint32_t lpFlag(int n) { return 0x80000000u >> n; }
const uint32_t LP_NO_BACK_COLOR = lpFlag(1);
const uint32_t LP_SIZE_MODE = lpFlag(8); // perspective mode: sized points
const uint32_t LP_ANIMATION[3] = {lpFlag(9), lpFlag(10), lpFlag(11)}; // kinds 1, 2, 3
const uint32_t LP_DRAPED = lpFlag(12);
// Calligraphic quality: the two-bit number in bits 13 and 14.
const int LP_QUALITY_SHIFT = 31 - 14;

void InitPolyStateForLtPoint(VkFile *file, const fltRecord &r, Ahead &a)
{
    // The light-point counterpart of InitPolyStateForPolygon. The ahead record is taken by
    // reference because a draped point without an adapter is given one here, which the caller then
    // uses for the rest of the point.
    vkPolyState &ps = PolyState;
    vkInitPolyState(&ps, file->unitMult);
    memcpy(ps.name, r.p + 4, 8);
    ps.name[8] = '\0';
    const uint32_t flags = r.get<uint32_t>(140, 0);
    ps.irMaterialCode = -1;
    ps.alpha = r.get<float>(24, 1.0f);
    ps.flags = VK_PS_SHADED | VK_PS_LPOINT;
    // This flag works in reverse: the back colour is taken when the bit is clear.
    if (!(flags & LP_NO_BACK_COLOR)) {
        ps.flags |= VK_PS_COLOR2;
        ps.color2 = r.get<uint32_t>(16, 0);
    }
    const int dir = GetLiteDir(r);
    // Draw types 8, 9 and 10 are omnidirectional, unidirectional and bidirectional points. The
    // last two need normals and so are marked lit; finishFace turns them back to 8 if the vertices
    // bring too few.
    ps.drawType = 8 + dir;
    if (dir != 0)
        ps.flags |= VK_PS_LIT;
    ps.smc = r.get<int16_t>(12, 0);
    ps.fid = r.get<int16_t>(14, 0);
    if (flags & LP_SIZE_MODE)
        ps.flags |= VK_PS_LP_SIZEMODE;
    if (r.get<int32_t>(20, 0) != 0)
        ps.flags |= VK_PS_CALLIG;
    if ((flags & LP_DRAPED) || a.adapter != NULL)
        ps.flags |= VK_PS_DRAPED;
    ps.animType = 0;
    // Counting down lets the lowest kind win when several bits are set: with bits for kinds 1 and
    // 3, animType is first 3 and then 1.
    for (int k = 3; k >= 1; k--)
        if (flags & LP_ANIMATION[k - 1])
            ps.animType = k;
    if (ps.animType != 0 && doUseLPStateAnim)
        ps.flags |= VK_PS_LP_ANIM;
    ps.backIntensity = r.get<float>(28, 1.0f);
    ps.minDefocus = r.get<float>(32, 0.0f);
    ps.maxDefocus = r.get<float>(36, 0.0f);
    ps.fadingMode = r.get<int32_t>(40, 0);
    ps.fogPunchMode = r.get<int32_t>(44, 0);
    ps.rangeMode = r.get<int32_t>(52, 1);
    ps.minPixelSize = r.get<float>(56, 1.0f);
    ps.maxPixelSize = r.get<float>(60, 4.0f);
    ps.actualSize = r.get<float>(64, 0.75f);
    ps.falloffPixelSize = r.get<float>(68, 1.0f);
    ps.falloffExponent = r.get<float>(72, 1.0f);
    ps.falloffScalar = r.get<float>(76, 0.1f);
    ps.falloffClamp = r.get<float>(80, 0.5f);
    ps.fogScalar = r.get<float>(84, 0.25f);
    ps.sizeDiffThreshold = r.get<float>(92, 0.1f);
    ps.hLobe = r.get<float>(100, 180.0f);
    ps.vLobe = r.get<float>(104, 180.0f);
    ps.lobeRoll = r.get<float>(108, 0.0f);
    ps.dirFalloffExponent = r.get<float>(112, 1.0f);
    ps.dirAmbient = r.get<float>(116, 0.0f);
    ps.animPeriod = r.get<float>(120, 0.0f);
    ps.animDelay = r.get<float>(124, 0.0f);
    ps.animOnPeriod = r.get<float>(128, 0.0f);
    ps.significance = r.get<float>(132, 0.0f);
    // Bit 13 is worth 2 and bit 14 is worth 1: the shift is 17, so a word with just bit 13 set
    // (0x00040000) gives 2, and both bits give 3.
    ps.calligQuality = (int)((flags >> LP_QUALITY_SHIFT) & 3u);
    for (int i = 0; i < 3; i++)
        ps.axis[i] = r.get<float>(144 + 4 * i, i == 2 ? 1.0f : 0.0f);
    // A draped point needs an adapter downstream, so one is made from zeros. The buffer is static
    // because DrapedAdapters may keep the pointer after this call; all such points share it and it
    // is rewritten the same way for each.
    if ((ps.flags & VK_PS_DRAPED) && a.adapter == NULL) {
        memset(DefaultAdapter, 0, sizeof DefaultAdapter);
        // The word at byte 76 is laid down most significant byte first, as 0, 0, 0, 1, since
        // adapterApplies reads it in file order and accepts just 1.
        const int32_t one = 1;
        uint8_t be[4];
        for (int i = 0; i < 4; i++)
            be[i] = (uint8_t)(one >> (8 * (3 - i)));
        memcpy(DefaultAdapter + 76, be, 4);
        if (doUseAlignZoffset) {
            // Unlike the word at 76, the offset at byte 40 is copied in host order.
            const float z = ztdGetConverterVal_flt(ZTFLT_ALIGN_ZOFFSET);
            memcpy(DefaultAdapter + 40, &z, 4);
        }
        a.adapter = DefaultAdapter;
    }
}

// ---- vertices ----

// Room for n more vertices.
bool CheckGeomSize(int n)
{
    // Must be called before vertices are written, as beginVertex and the setters do not test for
    // room. On false the caller has to drop the vertices it meant to add.
    if (Polygon->numVerts + n <= Polygon->maxVerts)
        return true;
    // Grows by the full request, not by the shortage: with 14 of 16 places used and 4 more wanted,
    // the new size is 20, not 18.
    if (ztdResizeGeom(Polygon, Polygon->maxVerts + n) == NULL)
        return false;
    // The flag arrays must keep the length of the primitive's arrays, since all of them are
    // indexed by the same vertex number.
    HasNorm.resize((size_t)Polygon->maxVerts);
    HasTex.resize((size_t)Polygon->maxVerts);
    return true;
}

// Starts a vertex at coordinates (x, y, z) x the unit: its colour from
// the face when `own` is NULL, else `own`.
void beginVertex(VkFile *file, double x, double y, double z, const float *own, bool ownPacked)
{
    // Writes into slot numVerts without advancing it. setNormal and setTex then fill the same
    // slot, and the caller raises numVerts last; raising it earlier would put normals and
    // coordinates on the next vertex.
    vkPolyState &ps = PolyState;
    const int i = Polygon->numVerts;
    const double u = file->unitMult;
    Polygon->coords[i].vec[0] = (float)(x * u);
    Polygon->coords[i].vec[1] = (float)(y * u);
    Polygon->coords[i].vec[2] = (float)(z * u);
    // The slot still holds what an earlier face left there, so both flags are cleared before this
    // vertex sets its own.
    HasNorm[(size_t)i] = HasTex[(size_t)i] = 0;
    float *c = Polygon->colors[i].vec;
    bool has = false;
    if (ps.flags & VK_PS_SHADED) {
        if (own != NULL) {
            memcpy(c, own, 4 * sizeof(float));
            if (ownPacked)
                ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  shaded polygon %s, vertex has packed color!?",
                         ps.name);
            has = true;
        } else if (ps.flags & VK_PS_COLOR1) {
            convColor(c, (ps.flags & VK_PS_PACKED) != 0, ps.color1, ps.alpha);
            has = true;
        } else {
            // A shaded vertex with no colour of its own and none from the face becomes white with
            // the face's alpha. It counts as coloured, so one such vertex does not switch off the
            // colours of the whole face.
            c[0] = c[1] = c[2] = 1.0f, c[3] = ps.alpha;
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_ASSERT, "  shaded polygon %s, vertex %d is missing color",
                     ps.name, i);
            has = true;
        }
    } else if (ps.flags & VK_PS_COLOR1) {
        convColor(c, (ps.flags & VK_PS_PACKED) != 0, ps.color1, ps.alpha);
        has = true;
    }
    // BindPolygon binds colours when this count equals the number of vertices, so a vertex must be
    // counted once at most.
    if (has)
        ps.numColors++;
}

void setNormal(float x, float y, float z)
{
    // Valid between beginVertex, which clears the flag, and the caller's increment of numVerts.
    // The count is what finishFace checks for light points.
    const int i = Polygon->numVerts;
    Polygon->norms[i].vec[0] = x;
    Polygon->norms[i].vec[1] = y;
    Polygon->norms[i].vec[2] = z;
    HasNorm[(size_t)i] = 1;
    PolyState.numNormals++;
}

void setTex(float s, float t)
{
    const int i = Polygon->numVerts;
    Polygon->texCoords[i].vec[0] = s;
    Polygon->texCoords[i].vec[1] = t;
    HasTex[(size_t)i] = 1;
    PolyState.numTexCoords++;
}

// The colour of a palette vertex, when it has one.
bool GetSharedVertColor(VkFile *file, const fltRecord &v, float *out, bool *packed)
{
    // On false the vertex has no colour of its own, and beginVertex falls back to the face's
    // primary colour, then to white.
    const uint16_t index16 = v.get<uint16_t>(4, 0);
    const uint16_t flags = v.get<uint16_t>(6, 0);
    *packed = false;
    if (file->revision < 1420) {
        // For vertices an index of 0 also means no colour, whereas polyColor accepts 0 for a face
        // of the same revisions.
        if (index16 == 0 || index16 >= 4152)
            return false;
        convColor(out, false, index16, PolyState.alpha);
        return true;
    }
    if (flags & 0x2000u)
        return false;
    const bool isPacked = (flags & 0x1000u) != 0;
    if (file->revision < 1510 && !isPacked) {
        convColor(out, false, index16, PolyState.alpha);
        return true;
    }
    int packedAt, indexAt;
    bool packedConv, indexConv;
    // The two colour words follow the fields of each vertex kind, the packed one first and the
    // index 4 bytes on. Short records lie outside what was put in host order, so the flags say how
    // to read each word: a 52-byte record 69 has its packed word at 44 converted and anything read
    // at 48 taken in file order.
    switch (v.opcode) {
    case 68: packedAt = 32, indexAt = 36, packedConv = indexConv = v.length > 32; break;
    case 69: packedAt = 44, indexAt = 48, packedConv = true, indexConv = v.length > 52; break;
    case 70: packedAt = 52, indexAt = 56, packedConv = true, indexConv = v.length > 56; break;
    default: packedAt = 40, indexAt = 44, packedConv = v.length > 40, indexConv = v.length >= 48;
    }
    if (isPacked) {
        *packed = true;
        convColor(out, true, field32(v, packedAt, packedConv), PolyState.alpha);
    } else {
        uint32_t idx = field32(v, indexAt, indexConv);
        // The value for no index becomes index 0 here, not a fall back to the face's colour: a
        // vertex without colour is told by flag 0x2000 above.
        if (idx == 0xffffffffu)
            idx = 0;
        convColor(out, false, idx, PolyState.alpha);
    }
    return true;
}

void GetSharedVerts(VkFile *file, const uint8_t *rec)
{
    // Adds one palette vertex to Polygon. The caller has made room and got the record from
    // vertexAt, which answers just opcodes 68 to 71.
    const fltRecord v = fltRecord::at(rec, 0);
    if (v.opcode < 68 || v.opcode > 71) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  GetSharedVerts() unknown vertex type - %s?",
                 GetOpcodeName(v.opcode));
        return;
    }
    float color[4];
    bool packed = false;
    // The vertex colour is looked up for shaded faces alone; an unshaded face passes NULL and gets
    // its single colour at each vertex.
    const bool has = (PolyState.flags & VK_PS_SHADED) && GetSharedVertColor(file, v, color, &packed);
    beginVertex(file, v.get<double>(8, 0.0), v.get<double>(16, 0.0), v.get<double>(24, 0.0),
                has ? color : NULL, packed);
    // Opcodes 69 and 70 carry a normal, 70 and 71 texture coordinates. Normals are skipped on
    // unlit faces, so their HasNorm stays 0 and the face is bound without normals.
    if ((PolyState.flags & VK_PS_LIT) && (v.opcode == 69 || v.opcode == 70))
        setNormal(v.get<float>(32, 0.0f), v.get<float>(36, 0.0f), v.get<float>(40, 0.0f));
    if (v.opcode == 70)
        setTex(v.get<float>(44, 0.0f), v.get<float>(48, 0.0f));
    else if (v.opcode == 71)
        setTex(v.get<float>(32, 0.0f), v.get<float>(36, 0.0f));
    Polygon->numVerts++;
}

// Old vertex records 7, 8 and 9.
void GetOldVert(VkFile *file, const fltRecord &v)
{
    // Coordinates are whole numbers here, not doubles as in the palette, and are scaled by the
    // same unit in beginVertex. Record 8 adds a colour and record 9 a normal.
    float color[4];
    const float *own = NULL;
    if (v.opcode == 8) {
        convColor(color, false, v.get<uint16_t>(18, 0), PolyState.alpha);
        own = color;
    }
    const bool shaded = (PolyState.flags & VK_PS_SHADED) != 0;
    if (own != NULL && !shaded) {
        // An unshaded face still takes record 8's own colour.
        PolyState.flags |= VK_PS_SHADED;
        beginVertex(file, v.get<int32_t>(4, 0), v.get<int32_t>(8, 0), v.get<int32_t>(12, 0), own,
                    false);
        PolyState.flags &= ~(unsigned)VK_PS_SHADED;
    } else {
        beginVertex(file, v.get<int32_t>(4, 0), v.get<int32_t>(8, 0), v.get<int32_t>(12, 0), own,
                    false);
    }
    // Texture coordinates are optional and come last, so the record's length tells whether they
    // are there: a record 7 of 16 bytes has none, one of 24 bytes has them at 16 and 20.
    const int texAt = v.opcode == 7 ? 16 : v.opcode == 8 ? 20 : 32;
    if (v.opcode == 9) {
        // The factor is 2 to the power -30: a normal component stored as 1073741824 becomes 1.0,
        // and -536870912 becomes -0.5.
        const double s = 9.313225746154785e-10;
        setNormal((float)(v.get<int32_t>(20, 0) * s), (float)(v.get<int32_t>(24, 0) * s),
                  (float)(v.get<int32_t>(28, 0) * s));
    }
    if (v.length > texAt)
        setTex(v.get<float>(texAt, 0.0f), v.get<float>(texAt + 4, 0.0f));
    Polygon->numVerts++;
}

// ---- binding and packaging ----

void BindPolygon(int drawType)
{
    // Turns the vertices read into a primitive: chooses the bindings, works out the face's basic
    // state and sets the primitive type. PackageGeometryForLater must come after it, as it looks
    // up the geostate from the state finished here.
    vkPolyState &ps = PolyState;
    ztdGeom *g = Polygon;
    const int n = g->numVerts;
    // A binding is for the whole primitive, so one vertex without a normal or texture coordinate
    // switches that binding off for the face. A face with no vertices binds nothing.
    bool allNormals = n > 0, allTex = n > 0;
    for (int i = 0; i < n; i++)
        allNormals = allNormals && HasNorm[(size_t)i], allTex = allTex && HasTex[(size_t)i];
    g->nbind = allNormals && !FlatFlag ? ZTD_PER_VERTEX : ZTD_OFF;
    g->cbind = ps.numColors == n && n > 0 ? ZTD_PER_VERTEX : ZTD_OFF;
    // A partly coloured face counts as uncoloured, so that the test just below and the state
    // worked out from it agree with the binding.
    if (g->cbind == ZTD_OFF)
        ps.numColors = 0;
    // The order matters: the colours are made reachable before fltBasicPolyState is called, and
    // the texture binding is decided after it, from the texture and texture-generation indices in
    // the state. Generated coordinates take the place of those from the file.
    vkPolyColors = ps.numColors > 0 ? reinterpret_cast<float(*)[4]>(g->colors) : NULL;
    fltBasicPolyState(&ps);
    g->tbind = allTex && ps.texture >= 0 && ps.texGen < 0 ? ZTD_PER_VERTEX : ZTD_OFF;
    // A closed outline repeats its first vertex at the end, so 4 vertices become 5 and draw 4
    // segments. The slot at n must exist; finishFace asks for it beforehand.
    if (drawType == 2 && n > 0) {
        g->coords[n] = g->coords[0];
        g->norms[n] = g->norms[0];
        g->colors[n] = g->colors[0];
        g->texCoords[n] = g->texCoords[0];
        g->numVerts = n + 1;
        g->primtype = ZTD_LINES;
    } else if (drawType == 3) {
        g->primtype = ZTD_LINES;
    } else if (drawType >= 8 && drawType <= 10) {
        g->primtype = ZTD_POINTS;
    } else {
        g->primtype = ZTD_POLYGON;
    }
    // Faces too small for their type are lowered to what can be drawn. This comes after the
    // closing vertex was added, so a closed outline of one vertex counts 2 here and stays a line.
    if (g->numVerts < 2) {
        g->primtype = ZTD_POINTS;
    } else if (g->numVerts == 2 && (drawType == 0 || drawType == 1 || drawType == 4)) {
        g->primtype = ZTD_LINES;
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  BindPolygon(%s) solid polygon is a line",
                 ps.name);
    }
}

ztdGeoBldr *builderFor(int index, int kind)
{
    // Answers the builder for a geostate and kind, making it at first use, and notes that the
    // geostate has something to build. A negative index, meaning no geostate, gives NULL and the
    // face is dropped.
    if (index < 0)
        return NULL;
    // Both tables grow to index + 1 with NULL and 0 in the new places, since geostate indices need
    // not arrive in order.
    if ((size_t)index >= GeoBldrList.size())
        GeoBldrList.resize((size_t)index + 1, BldrSet{{NULL, NULL, NULL, NULL}});
    BldrSet &set = GeoBldrList[(size_t)index];
    if ((size_t)index >= IsPending.size())
        IsPending.resize((size_t)index + 1, 0);
    if (!IsPending[(size_t)index]) {
        IsPending[(size_t)index] = 1;
        Pending.push_back(index);
    }
    if (set[(size_t)kind] == NULL) {
        // The modes are read once, when the builder is made. A change to the settings has no
        // effect on builders already in the list.
        ztdGeoBldr *b = ztdNewGeoBldr();
        ztdGeoBldrMode(b, ZTD_COMPUTE_NORMALS, doComputeNormals);
        ztdGeoBldrMode(b, ZTD_AUTO_ORIENT, doAutoOrient);
        ztdGeoBldrMode(b, ZTD_COLLAPSE, doCollapseGeom);
        set[(size_t)kind] = b;
    }
    return set[(size_t)kind];
}

void countPrim(int drawType)
{
    const ztdGeom *g = Polygon;
    // Light points are counted by vertex, as one face can hold many; other primitives by face. A
    // closed outline is counted after its first vertex was repeated, so one of 4 corners goes to
    // lines[5].
    if (drawType >= 8 && drawType <= 10) {
        int &c = drawType == 8 ? GStats.lpOmni : drawType == 9 ? GStats.lpUni : GStats.lpBi;
        c += g->numVerts;
    } else if (g->numVerts <= 256) {
        (drawType == 2 || drawType == 3 ? GStats.lines : GStats.polys)[g->numVerts]++;
    }
}

// Transforms the primitive's coordinates (and normals, as vectors) by m.
void transformPrim(const ztMatrix &m)
{
    // Points are row vectors: the result is p times m, with the translation in row 3. A
    // translation row of (10, 0, 0) takes (1, 2, 3) to (11, 2, 3). Normals leave that row out and
    // are not brought back to unit length.
    ztdGeom *g = Polygon;
    for (int i = 0; i < g->numVerts; i++) {
        float *p = g->coords[i].vec;
        // The result is gathered apart because all three source components are needed until the
        // last one is computed.
        float q[3];
        for (int j = 0; j < 3; j++)
            q[j] = p[0] * m.mat[0][j] + p[1] * m.mat[1][j] + p[2] * m.mat[2][j] + m.mat[3][j];
        memcpy(p, q, sizeof q);
        if (g->nbind != ZTD_OFF) {
            float *n = g->norms[i].vec;
            for (int j = 0; j < 3; j++)
                q[j] = n[0] * m.mat[0][j] + n[1] * m.mat[1][j] + n[2] * m.mat[2][j];
            memcpy(n, q, sizeof q);
        }
    }
}

void PackageGeometryForLater(VkFile *file, const Ahead &a, int drawType)
{
    // Gives the bound primitive to the builder of its geostate. Nothing is drawn from it until
    // makeGeometry builds the geosets, which lets faces of one state from a whole run be joined.
    vkPolyState &ps = PolyState;
    const int index = fltGetPaletteGStateIndex(SharedStatePalette, &ps);
    // Draping comes first: a draped face with a billboard template goes to the draped geode, not
    // to a billboard.
    const int kind = (ps.flags & VK_PS_DRAPED) ? B_DRAPED
                     : ps.templateType == 4    ? B_POINT_BB
                     : ps.templateType == 2    ? B_AXIAL_BB
                                               : B_PLAIN;
    ztdGeoBldr *b = builderFor(index, kind);
    if (b == NULL)
        return;
    ztMatrix m;
    if (a.matrix != NULL) {
        const fltRecord r = fltRecord::at(a.matrix, 0);
        // An element the record is too short to hold falls back to the identity's.
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                m.mat[i][j] = r.get<float>(4 + 16 * i + 4 * j, i == j ? 1.0f : 0.0f);
        // The vertices were already multiplied by the unit, so the translation must be too;
        // rotation and scale have no unit.
        for (int j = 0; j < 3; j++)
            m.mat[3][j] = (float)(m.mat[3][j] * file->unitMult);
        // A matrix alone moves the face itself. With a replicate record the face stays where it is
        // and the matrix is the step between the copies.
        if (a.replicate == NULL)
            transformPrim(m);
    }
    ztdAddGeom(b, Polygon, 1);
    GStats.given++;
    if (Polygon->flags & ZTD_GEOM_CONCAVE)
        GStats.concave++;
    countPrim(drawType);
    if (a.matrix == NULL || a.replicate == NULL)
        return;
    const int count = fltRecord::at(a.replicate, 0).get<int16_t>(4, 0);
    // Polygon is transformed in place, so the steps add up: a count of 3 with a step of 10 along x
    // gives copies at 10, 20 and 30 beside the face at 0. A zero or negative count makes no
    // copies.
    for (int k = 0; k < count; k++) {
        // The copy is split as the face was; the load's budget bounds
        // what copies make.
        transformPrim(m);
        // A negative answer ends the copying for this face. The face and the copies already added
        // stay.
        if (ztdAddGeomCopy(b, Polygon) < 0) {
            vkCopiesPastBudget(file);
            return;
        }
        countPrim(drawType);
    }
}

// Writes vertex n's position into the adapter of a push-attribute block
// and keeps the adapter with the run's draped geometry.
void PushAttribute(VkFile *file, const uint8_t *push, const uint8_t *pop)
{
    // The vertex number n refers to the vertices read so far, so the block takes effect on
    // vertices that come before it in the face. The first adapter record between push and pop is
    // the one used.
    const fltRecord pr = fltRecord::at(push, 0);
    const int32_t n = pr.getBE<int32_t>(4, -1);
    const uint8_t *adapter = NULL;
    for (const uint8_t *q = push + pr.length; q < pop && adapter == NULL; q += lengthAt(q))
        if (opcodeAt(q) == 125)
            adapter = q;
    if (adapter == NULL)
        return;
    const int alen = lengthAt(adapter);
    // Tested before writing: n must name a vertex in Polygon, and the 80 bytes of the adapter must
    // lie in its record and in the file, as the write below goes into the file's own bytes.
    if (n < 0 || n >= Polygon->numVerts || alen < 80 || adapter + 80 > file->end) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                 "  push attribute of polygon %s: vertex %d of %d or adapter of %d bytes, "
                 "nothing written",
                 PolyState.name, n, Polygon->numVerts, alen);
        return;
    }
    // The position is stored in the adapter inside the file's image as three doubles in host
    // order, at bytes 16, 24 and 32. It is already scaled by the unit.
    uint8_t *w = const_cast<uint8_t *>(adapter);
    for (int j = 0; j < 3; j++) {
        const double x = Polygon->coords[n].vec[j];
        memcpy(w + 16 + 8 * j, &x, 8);
    }
    // The list keeps pointers into the file's image, not copies, so the image must outlive what
    // uses them.
    if (DrapedAdapters == NULL)
        DrapedAdapters = fltNewAdapters(NULL);
    if (DrapedAdapters != NULL)
        DrapedAdapters->GetVertices()->add((void *)adapter);
}

// The position after a face's records (vertices, blocks, ancillaries),
// converting nothing.
const uint8_t *skipFace(const uint8_t *p, const uint8_t *end)
{
    // Stops on the record that ends the face, without passing it: the next face, mesh or light
    // point, a subface push or pop, or a pop that closes a level opened outside this face.
    // walkFace ends on the same records.
    p += lengthAt(p);
    int depth = 0;
    while (p < end) {
        const int op = opcodeAt(p);
        if (op == 5 || op == 19 || op == 20 || op == 84 || op == 111)
            break;
        if (op == 10) {
            depth++;
        } else if (op == 11) {
            // A pop with no push of this face before it belongs to the level the face lies in, so
            // it is left for the caller.
            if (--depth < 0)
                break;
        } else if (op == 21 || op == 122) {
            p = skipBlock(p, end, op, op + 1);
            continue;
        }
        p += lengthAt(p);
    }
    return p;
}

void addToParent(ztGroup *parent, ztNode *node)
{
    if (node != NULL)
        ztAddChild(parent, node);
}

bool adapterApplies(const uint8_t *a)
{
    // An adapter whose word at byte 76 is not 1 counts as none, and the callers then use the one
    // inherited from the parent. The word is still in file order.
    return a != NULL && fltRecord::at(a, 0).getBE<int32_t>(76, 0) == 1;
}

// The end of every subface block nested in the one at p (the record
// after its pop subface), found in one walk.
typedef std::unordered_map<const uint8_t *, const uint8_t *> BlockEnds;
void findBlockEnds(const uint8_t *p, const uint8_t *end, BlockEnds &ends)
{
    // Holds the pushes not yet closed, innermost last, so a pop pairs with the last entry. The
    // outermost block gets an entry too, and the walk ends with it. A block still open at the end
    // of the file gets none.
    std::vector<const uint8_t *> open;
    while (p < end) {
        const int op = opcodeAt(p);
        if (op == 19) {
            open.push_back(p);
        } else if (op == 20 && !open.empty()) {
            ends[open.back()] = p + lengthAt(p);
            open.pop_back();
            if (open.empty())
                return;
        }
        p += lengthAt(p);
    }
}

// The geometry of decal level k of the subface block at p. Faces deeper
// than k cannot change what level k converts: their blocks are stepped
// over.
ztNode *convDecals(VkFile *file, const uint8_t *p, const uint8_t **end, const uint8_t *adapter,
                   int k, bool noBase, const BlockEnds &ends)
{
    // d is the current depth: the push at p takes it from 0 to 1, so level 1 is the first row of
    // subfaces. A nonzero h suppresses the faces converted, as below a hidden face or with no base
    // to lie on.
    int d = 0, h = noBase ? 1 : 0;
    std::vector<const uint8_t *> adapters(1, adapter);
    while (p < file->end) {
        const fltRecord r = fltRecord::at(p, 0);
        switch (r.opcode) {
        case 19:
            // A push at depth k or deeper opens levels beyond k, so the walk jumps behind its pop.
            // For k = 1 the outer block is entered at depth 0 and any block inside it is jumped. A
            // block with no known end is walked record by record.
            if (d >= k) {
                auto e = ends.find(p);
                if (e != ends.end()) {
                    p = e->second;
                    break;
                }
            }
            d++;
            if ((size_t)d >= adapters.size())
                adapters.resize((size_t)d + 1);
            // A nested level starts with the adapter of the level around it.
            adapters[(size_t)d] = adapters[(size_t)d - 1];
            p += r.length;
            break;
        case 20:
            d--;
            // The outermost block is closed. *end stays on the pop record itself, which ConvPolys
            // then passes as one of its plain records.
            if (d <= 0) {
                *end = p;
                return makeGeometry(file);
            }
            if (d <= h)
                h = 0;
            p += r.length;
            break;
        case 5:
        case 84:
        case 111: {
            // LookAhead gathers what follows the face and affects it; when it finds nothing to
            // convert (flags 0) just the record itself is passed.
            Ahead a = LookAhead(p + r.length, file->end);
            if (a.flags == 0) {
                p += r.length;
                break;
            }
            // Hiding a face hides the subfaces on it. For k = 2, a hidden face at depth 1 sets h
            // to 2, the faces in its block are read but suppressed, and the pop back to depth 1
            // clears h again.
            if (r.opcode == 5 && file->revision >= 1510 &&
                (faceField<uint32_t>(r, 44, 0) & 0x04000000u))
                h = k;
            a.adapter = adapterApplies(a.adapter) ? a.adapter : adapters[(size_t)d];
            // One call converts one level. Faces at other depths are stepped over here and get
            // their turn in the call for their own k.
            if (d != k)
                p = skipFace(p, file->end);
            else if (r.opcode == 84)
                p = fltAddMesh(file, p, a, noBase || h != 0);
            else
                p = fltAddGeometry(file, p, a, noBase || h != 0);
            break;
        }
        case 21:
        case 122: p = skipBlock(p, file->end, r.opcode, r.opcode + 1); break;
        case 10: case 11: case 23: case 31: case 33: case 40: case 41: case 42: case 43:
        case 44: case 45: case 46: case 47: case 48: case 49: case 50: case 52: case 53:
        case 60: case 76: case 77: case 78: case 79: case 80: case 81: case 82: case 94:
            p += r.length;
            break;
        default:
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  convDecals() unexpected record %d \"%s\" found.",
                     r.opcode, GetOpcodeName(r.opcode));
            p += r.length;
            break;
        }
    }
    *end = file->end;
    // The file ended inside the block: what was collected is still made, and *end tells the caller
    // that nothing follows.
    return makeGeometry(file);
}

int PrivateCountGSet(ztGeoSet *g)
{
    // Adds one geoset to the totals geomExit prints and answers its number of primitives.
    GStats.geosets++;
    const int n = ztGetGSetNumPrims(g);
    const int *len = ztGetGSetPrimLengths(g);
    // Strips: their count, and what they hold (vertices less `fewer` each).
    auto strips = [&](int &count, int &items, int fewer) {
        // A line strip of 5 vertices holds 4 lines and a triangle strip of 6 holds 4 triangles.
        // Without a length array the strips are counted but not their contents.
        count += n;
        for (int i = 0; len != NULL && i < n; i++)
            items += len[i] - fewer;
    };
    switch (ztGetGSetPrimType(g)) {
    case ZTGS_POINTS: GStats.points += n; break;
    case ZTGS_LINES: GStats.indLines += n; break;
    case ZTGS_LINESTRIPS:
    case ZTGS_FLAT_LINESTRIPS: strips(GStats.lineStrips, GStats.stripLines, 1); break;
    case ZTGS_TRIS: GStats.indTris += n; break;
    case ZTGS_QUADS: GStats.indQuads += n; break;
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_TRISTRIPS: strips(GStats.triStrips, GStats.stripTris, 2); break;
    default: break;
    }
    return n;
}

void line(const char *label, long long n)
{
    // Zero counts print nothing, which keeps the empty rows of the 257-entry histograms out of the
    // report.
    if (n > 0)
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "%-24s%8lld", label, n);
}

void ratio(const char *label, double v, bool show)
{
    if (show)
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "%-24s%11.2f", label, v);
}

int listCount(ztList *l) { return l != NULL ? l->getNum() : 0; }

// Walks the records after a face or mesh to the one that ends it, and
// answers that one: counts push levels, steps over extension blocks and
// passes ancillary records (a multitexture record noted); `own` takes the
// records of the face's own (answering false for one it does not know,
// which ends the face) and may move the walk past more than the record.
template <class Own>
const uint8_t *walkFace(VkFile *file, const uint8_t *p, const char *who, Own own)
{
    // Depth counts the face's own pushes. The record answered is not consumed: the caller has to
    // handle it.
    int depth = 0;
    while (p < file->end) {
        const fltRecord v = fltRecord::at(p, 0);
        const uint8_t *next = p + v.length;
        switch (v.opcode) {
        case 5: case 19: case 20: case 84: case 111: return p;
        case 10: depth++; break;
        case 11:
            // More pops than pushes: this one closes a level around the face, so the face ends
            // before it.
            if (--depth < 0)
                return p;
            break;
        case 21: next = skipBlock(p, file->end, 21, 22); break;
        case 52: noteMultitexture(file, v); break;
        case 23: case 31: case 33: case 49: case 53: case 60: case 76: case 77: case 78:
        case 79: case 80: case 81: case 82: case 94: case 124:
            break;
        default:
            // next is passed by reference, so the handler can move the walk past a block or
            // continuation records it consumed. depth lets it tell records at the face's own level
            // from those below a push.
            if (!own(v, depth, next)) {
                ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "  %s(%s) unexpected record %d \"%s\" found.",
                         who, PolyState.name, v.opcode, GetOpcodeName(v.opcode));
                return p;
            }
        }
        p = next;
    }
    // Reached when the file runs out with a push of this face still open, which is noted on the
    // file.
    if (depth > 0)
        file->endsOpen = true;
    return p;
}

// The face read into Polygon bound and packaged (a light point's normals
// from its vector record, when it has one).
void finishFace(VkFile *file, const Ahead &a, const uint8_t *vector)
{
    int drawType = PolyState.drawType;
    if (PolyState.flags & VK_PS_LPOINT) {
        // One vector record serves all points of the face: its direction is copied to each vertex,
        // replacing normals the vertices had, and the face becomes lit.
        if (vector != NULL) {
            const fltRecord vr = fltRecord::at(vector, 0);
            for (int i = 0; i < Polygon->numVerts; i++) {
                for (int j = 0; j < 3; j++)
                    Polygon->norms[i].vec[j] = vr.get<float>(4 + 4 * j, 0.0f);
                HasNorm[(size_t)i] = 1;
            }
            PolyState.numNormals = Polygon->numVerts;
            PolyState.flags |= VK_PS_LIT;
        } else if (PolyState.numNormals < Polygon->numVerts) {
            PolyState.numNormals = 0;
            std::fill(HasNorm.begin(), HasNorm.end(), 0);
            PolyState.flags &= ~(unsigned)VK_PS_LIT;
            drawType = PolyState.drawType = 8;
        }
    }
    // Room for the repeated first vertex of a closed outline. If it cannot be had the face is
    // dropped, before BindPolygon would write past the arrays.
    if (drawType == 2 && !CheckGeomSize(1))
        return;
    BindPolygon(drawType);
    PackageGeometryForLater(file, a, drawType);
}

bool startGeometry()
{
    if (Polygon == NULL) {
        Polygon = ztdNewGeom(16);
        if (Polygon == NULL)
            return false;
        // The flag arrays start at the same 16 places as the primitive; CheckGeomSize keeps them
        // in step afterwards.
        HasNorm.assign(16, 0);
        HasTex.assign(16, 0);
    }
    return true;
}

// A mesh's local vertex pool: its vertices' bytes, read where asked.
struct VertexPool {
    // A view, not a copy: the bytes it points to, in the file or in the caller's gathering buffer,
    // must stay until the last vertex is read.
    fltRecord r{};
    uint32_t count = 0, mask = 0;
    int size = 0;
    bool valid = false;

    void read(const fltRecord &rec)
    {
        // The mask fixes the layout and size of all vertices in the pool. When no valid size comes
        // of it the count is set to 0, so that any index into the pool fails the range test in
        // addMeshPrimitives.
        r = rec;
        count = r.get<uint32_t>(4, 0);
        mask = r.get<uint32_t>(8, 0);
        size = fltPoolVertexSize(mask);
        // The pass checked that the vertices lie inside the pool.
        valid = size > 0;
        if (!valid)
            count = 0;
    }
    // Starts Polygon's next vertex from vertex i of the pool.
    void vertex(VkFile *file, uint32_t i) const
    {
        // Vertices start at byte 12 and hold, in this order and where the mask names them,
        // position (24 bytes), colour (4), normal (12) and base texture coordinates (8). With the
        // first three a vertex is 40 bytes, so vertex 2 starts at 92, its colour at 116 and its
        // normal at 120. The caller has checked that i is below count.
        int off = 12 + (int)i * size;
        double xyz[3] = {0, 0, 0};
        if (mask & FLT_POOL_POSITION) {
            for (int j = 0; j < 3; j++)
                xyz[j] = r.get<double>(off + 8 * j, 0.0);
            off += 24;
        }
        float color[4];
        const float *own = NULL;
        if (mask & FLT_POOL_COLORS) {
            convColor(color, (mask & FLT_POOL_COLOR_PACKED) != 0, r.get<uint32_t>(off, 0),
                      PolyState.alpha);
            // The colour is used on shaded faces alone, but its 4 bytes are stepped over either
            // way; the same holds for normals on unlit ones. Otherwise the fields after them would
            // be read from the wrong place.
            own = (PolyState.flags & VK_PS_SHADED) ? color : NULL;
            off += 4;
        }
        beginVertex(file, xyz[0], xyz[1], xyz[2], own, false);
        if (mask & FLT_POOL_NORMAL) {
            if (PolyState.flags & VK_PS_LIT)
                setNormal(r.get<float>(off, 0.0f), r.get<float>(off + 4, 0.0f),
                          r.get<float>(off + 8, 0.0f));
            off += 12;
        }
        if (mask & FLT_POOL_UV_BASE)
            setTex(r.get<float>(off, 0.0f), r.get<float>(off + 4, 0.0f));
        Polygon->numVerts++;
    }
};

// The polygons of one mesh primitive as lists of pool vertices: the
// triangles of a strip, fan or quad strip as OpenGL draws them, or the one
// polygon of an indexed polygon. False for a type or index size the format
// does not have.
bool primitivePolygons(const fltRecord &prim, std::vector<std::vector<uint32_t>> &out)
{
    // Types 1 to 4 are triangle strip, triangle fan, quad strip and indexed polygon. The width is
    // the size of an index in bytes; other values are refused before an index is read.
    const int type = prim.get<uint16_t>(4, 0), width = prim.get<uint16_t>(6, 0);
    const uint32_t n = prim.get<uint32_t>(8, 0);
    if (type < 1 || type > 4 || (width != 1 && width != 2 && width != 4))
        return false;
    // The pass checked that the indices lie inside the record.
    auto index = [&](uint32_t k) -> uint32_t {
        const int at = 12 + (int)k * width;
        return width == 1 ? prim.get<uint8_t>(at, 0)
               : width == 2 ? prim.get<uint16_t>(at, 0)
                            : prim.get<uint32_t>(at, 0);
    };
    if (type == 4) {
        std::vector<uint32_t> poly;
        for (uint32_t k = 0; k < n; k++)
            poly.push_back(index(k));
        out.push_back(poly);
    } else if (type == 3) {
        // Each quad split as OpenGL splits a quad strip's quads.
        for (uint32_t k = 0; k + 3 < n; k += 2) {
            out.push_back({index(k), index(k + 1), index(k + 2)});
            out.push_back({index(k + 1), index(k + 3), index(k + 2)});
        }
    } else {
        // Odd triangles of a strip swap their first two vertices so that all face the same way:
        // five indices give (0,1,2), (2,1,3), (2,3,4). A fan of five gives (0,1,2), (0,2,3),
        // (0,3,4). Fewer than three indices give nothing.
        for (uint32_t k = 0; k + 2 < n; k++) {
            if (type == 2)
                out.push_back({index(0), index(k + 1), index(k + 2)});
            else if (k % 2 == 0)
                out.push_back({index(k), index(k + 1), index(k + 2)});
            else
                out.push_back({index(k + 1), index(k), index(k + 2)});
        }
    }
    return true;
}

// A mesh's primitives, each polygon converted as a face of the mesh's
// state.
void addMeshPrimitives(VkFile *file, const Ahead &a, const VertexPool &pool,
                       const std::vector<const uint8_t *> &prims)
{
    // Converting a polygon changes PolyState (its counts, at least), so the mesh's state is saved,
    // put back before each polygon, and put back once more at the end.
    const vkPolyState state = PolyState;
    std::vector<std::vector<uint32_t>> polys;
    std::vector<uint8_t> store;
    for (const uint8_t *at : prims) {
        const uint8_t *next;
        const fltRecord prim = fltWholeRecord(at, file->end, store, &next);
        polys.clear();
        // All indices of the primitive are checked before any polygon of it is converted, so a bad
        // one drops the whole primitive instead of leaving part of it. The other primitives of the
        // mesh go on.
        bool good = primitivePolygons(prim, polys);
        for (const auto &poly : polys)
            for (uint32_t i : poly)
                good = good && i < pool.count;
        if (!good) {
            if (!paletteOf(file).badPrimitive)
                ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                         "  mesh %s in %s: a primitive of type %d names a vertex its pool of %u "
                         "lacks or is not of the format, skipped",
                         state.name, file->name, prim.get<uint16_t>(4, 0), pool.count);
            paletteOf(file).badPrimitive = true;
            continue;
        }
        for (const auto &poly : polys) {
            PolyState = state;
            Polygon->numVerts = 0;
            Polygon->flags = 0;
            // One place more than the polygon has, for the repeated vertex of a closed outline.
            if (!CheckGeomSize((int)poly.size() + 1))
                return;
            for (uint32_t i : poly)
                pool.vertex(file, i);
            finishFace(file, a, NULL);
        }
    }
    PolyState = state;
}

} // namespace

// A mesh: the state of a face (its record holds a face's fields, four
// bytes further on after the identifier), its vertices in the local
// vertex pool that follows it, and its primitives one level down.
const uint8_t *fltAddMesh(VkFile *file, const uint8_t *mesh, Ahead a, int suppress)
{
    const fltRecord m = fltRecord::at(mesh, 0);
    if (!startGeometry())
        return skipFace(mesh, file->end);
    CurVkFile = file;
    // The face the mesh's fields make, in host order as the pass left them.
    uint8_t face[80] = {0};
    // The made-up face calls itself opcode 5 with 80 bytes. That length makes faceField read the
    // later fields in host order, which is how they are copied from the mesh.
    const uint16_t head[2] = {5, 80};
    memcpy(face, head, 4);
    memcpy(face + 4, mesh + 4, 8);
    // Mesh bytes 16 to 83 become face bytes 12 to 79, a shift of 4: the texture index at byte 28
    // of a face comes from byte 32 of the mesh. A mesh record below 84 bytes leaves them zero.
    if (m.length >= 84)
        memcpy(face + 12, mesh + 16, 68);
    Polygon->numVerts = 0;
    Polygon->flags = 0;
    InitPolyStateForPolygon(file, fltRecord::at(face, 0), a);
    if (a.adapter != NULL && DrapedAdapters == NULL)
        DrapedAdapters = fltNewAdapters((vkAdapter *)a.adapter);
    VertexPool pool;
    std::vector<uint8_t> poolBytes;
    std::vector<const uint8_t *> prims;
    // The walk just collects the pool and the primitives; they are converted after it, when the
    // pool is known. p ends on the record after the mesh, whether or not anything is drawn.
    const uint8_t *p = walkFace(file, mesh + m.length, "fltAddMesh",
                                [&](const fltRecord &v, int depth, const uint8_t *&next) {
        switch (v.opcode) {
        case 85: pool.read(fltWholeRecord(v.p, file->end, poolBytes, &next)); return true;
        case 86:
            // Primitives count when they stand below a push of the mesh; one at the mesh's own
            // level is passed over.
            if (depth >= 1)
                prims.push_back(v.p);
            return true;
        case 122: next = skipBlock(v.p, file->end, 122, 123); return true;
        default: return false;
        }
    });
    // Tested after the walk, because the caller needs the position after the mesh even when it is
    // hidden, suppressed or without a usable pool.
    if ((PolyState.flags & VK_PS_HIDDEN) || suppress || !pool.valid)
        return p;
    addMeshPrimitives(file, a, pool, prims);
    return p;
}

const uint8_t *fltAddGeometry(VkFile *file, const uint8_t *face, Ahead a, int suppress)
{
    // Reads one face or light point from its record to the one that ends it, and answers the
    // latter. The state is set first because the vertices take their colour, alpha and lighting
    // from it; binding waits for the last vertex.
    const fltRecord r = fltRecord::at(face, 0);
    if (!startGeometry())
        return skipFace(face, file->end);
    CurVkFile = file;
    if (r.opcode == 5 && r.length < 80 && !paletteOf(file).shortFace) {
        paletteOf(file).shortFace = true;
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                 "  face of %d bytes in %s: its fields from byte 44 on taken as absent", r.length,
                 file->name);
    }
    Polygon->numVerts = 0;
    Polygon->flags = 0;
    if (r.opcode == 111)
        InitPolyStateForLtPoint(file, r, a);
    else
        InitPolyStateForPolygon(file, r, a);
    // Comes after the state is set up, since a draped light point may just have been given the
    // default adapter. The first adapter of the run starts the list.
    if (a.adapter != NULL && DrapedAdapters == NULL)
        DrapedAdapters = fltNewAdapters((vkAdapter *)a.adapter);
    const uint8_t *vector = NULL;
    const uint8_t *p = walkFace(file, face + r.length, "fltAddGeometry",
                                [&](const fltRecord &v, int depth, const uint8_t *&next) {
        switch (v.opcode) {
        case 7: case 8: case 9:
            // One vertex is added per record; asking for 4 places makes the arrays grow less
            // often.
            if (CheckGeomSize(4))
                GetOldVert(file, v);
            return true;
        case 50: vector = v.p; return true;
        case 72: {
            const fltRecord list = fltWholeRecord(v.p, file->end, Whole, &next);
            // The gathered list counts its continuation records in its length: 20 bytes name (20 -
            // 4) / 4 = 4 vertices. Room is made for all of them, though offsets that name no
            // vertex are skipped and the face ends up with fewer.
            const int n = (list.length - 4) / 4;
            if (CheckGeomSize(n))
                for (int i = 0; i < n; i++)
                    if (const uint8_t *vr = vertexAt(file, list.get<uint32_t>(4 + 4 * i, 0)))
                        GetSharedVerts(file, vr);
            return true;
        }
        case 89: {
            const fltRecord list = fltWholeRecord(v.p, file->end, Whole, &next);
            // Entries are 8 bytes, two offsets each; the first of the pair is used, at bytes 4,
            // 12, 20 and so on.
            const int n = (list.length - 4) / 8;
            if ((list.length - 4) % 8 != 0 && !paletteOf(file).oddMorph) {
                paletteOf(file).oddMorph = true;
                ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                         "  morph vertex list of %d bytes in %s: its last offset ignored",
                         list.length, file->name);
            }
            if (CheckGeomSize(n))
                for (int i = 0; i < n; i++)
                    if (const uint8_t *vr = vertexAt(file, list.get<uint32_t>(4 + 8 * i, 0)))
                        GetSharedVerts(file, vr);
            return true;
        }
        case 122:
            // The position behind the block is needed in any case. The attribute is applied when
            // the block stands below a push, to the vertices already read.
            next = skipBlock(v.p, file->end, 122, 123);
            if (depth >= 1)
                PushAttribute(file, v.p, next);
            return true;
        default: return false;
        }
    });
    // A hidden or suppressed face has been read into Polygon, but without finishFace it reaches no
    // builder, and the next face overwrites it.
    if ((PolyState.flags & VK_PS_HIDDEN) || suppress)
        return p;
    finishFace(file, a, vector);
    return p;
}

void ConvPolys(VkFile *file, vkParent parent)
{
    // Converts the run of faces at the cursor and hangs the result below the parent node. Faces
    // collect in the builders until a layer, an own-child face or the end of the run makes
    // geometry from them; the cursor then moves to the first record not consumed.
    const uint8_t *p = file->cursor;
    int level = 0;
    ztLayer *layer = NULL;
    const uint8_t *layerFace = NULL; // the base face of the layer
    ztGroup *node = parent.node;
    // A switch's masks select its children one by one, and a sequence
    // shows them one frame each, faces among them: each face or mesh
    // below a switch or a sequence is a child of its own (an empty group
    // keeps the place of one that draws nothing).
    const bool oneEach = ztIsOfType(node, ztSwitch::getClassType()) ||
                         ztIsOfType(node, ztSequence::getClassType());
    // Must be called right after one face was converted, with nothing else pending, since
    // makeGeometry takes all that was collected. The child gets the face's identifier as its name
    // unless that is empty.
    auto childOfItsOwn = [&](const fltRecord &face) {
        ztNode *made = makeGeometry(file);
        if (made == NULL)
            made = ztNewGroup();
        char name[9];
        memcpy(name, face.p + 4, 8);
        name[8] = '\0';
        if (name[0] != '\0')
            made->nb_setName(name);
        ztAddChild(node, made);
    };
    while (p < file->end) {
        const fltRecord r = fltRecord::at(p, 0);
        bool stop = false;
        switch (r.opcode) {
        case 5:
        case 84:
        case 111: {
            Ahead a = LookAhead(p + r.length, file->end);
            if (a.flags == 0) {
                p += r.length;
                break;
            }
            // This face carries subfaces. What was collected before it is made first and goes to
            // the parent, or it would end up in the layer's base; the layer is added after it,
            // which keeps the file's order.
            if (a.flags & 2) {
                addToParent(node, makeGeometry(file));
                layer = ztNewLayer();
                ztLayerMode(layer, doLayerMode);
                char name[9];
                memcpy(name, r.p + 4, 8);
                name[8] = '\0';
                layer->nb_setName(name);
                ztAddChild(node, layer);
                layerFace = r.p;
            }
            a.adapter = adapterApplies(a.adapter) ? a.adapter : parent.adapter;
            p = r.opcode == 84 ? fltAddMesh(file, p, a, 0) : fltAddGeometry(file, p, a, 0);
            // A face with subfaces is left out, as its layer already is the one child it needs.
            if (oneEach && !(a.flags & 2))
                childOfItsOwn(r);
            break;
        }
        case 19: {
            // A subface block with no base face before it is skipped whole.
            if (layer == NULL) {
                p = skipBlock(p, file->end, 19, 20);
                break;
            }
            // Just the base face is pending here, so this makes the layer's first child. The
            // decals follow in order of level, lowest first.
            ztNode *base = makeGeometry(file);
            addToParent(layer, base);
            const uint8_t *end = file->end;
            BlockEnds ends;
            findBlockEnds(p, file->end, ends);
            // The same block is walked once per level until a level yields nothing. A block with
            // subfaces on two levels gives decals for k = 1 and 2 and ends with the empty k = 3.
            // With no base, k = 1 already yields nothing, but that walk still sets end.
            for (int k = 1;; k++) {
                if (k > MaxDecalLevels) {
                    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                             "  decal levels beyond %d of layer %s dropped", MaxDecalLevels,
                             ztGetNodeName(layer) != NULL ? ztGetNodeName(layer) : "");
                    break;
                }
                ztNode *decal = convDecals(file, p, &end, parent.adapter, k, base == NULL, ends);
                if (decal == NULL)
                    break;
                ztAddChild(layer, decal);
            }
            const int n = layer->nb_getNumChildren();
            // Nothing is pending any more, so this adds an empty group. It goes in behind the
            // layer, and when the layer is removed below it takes the same place among the
            // children.
            if (n == 0 && oneEach)
                childOfItsOwn(fltRecord::at(layerFace, 0));
            // A layer with one child has nothing to lay over it, so the child takes its place. The
            // layer was the last child of the node, so adding at the end keeps the order.
            if (n <= 1) {
                // The extra references keep the layer, and below it the child, alive while they
                // have no parent; ztRemoveChild could otherwise leave them without a holder.
                ztRef(layer);
                ztRemoveChild(node, layer);
                if (n == 1) {
                    ztNode *only = layer->nb_getChild(0);
                    ztRef(only);
                    ztRemoveChild(layer, only);
                    ztAddChild(node, only);
                    ztUnref(only);
                }
                ztUnref(layer);
                if (ztDelete(layer) <= 0)
                    ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  ConvPolys() unsuccessful ztDelete(%s).",
                             ztGetNodeName(layer) != NULL ? ztGetNodeName(layer) : "");
            }
            layer = NULL;
            // The walk goes on at the pop subface record, or at the end of the file; layer is NULL
            // again so that a second block needs a base of its own.
            p = end;
            break;
        }
        case 10:
            if (registerNode != NULL)
                registerNode(NULL, ZTFLT_CB_PUSH, NULL, NULL, registerNodeData);
            level++;
            p += r.length;
            break;
        case 11:
            // A pop without a push in this run closes the parent's level. It is not consumed, so
            // the caller finds it at the cursor, and the callback is not told of it.
            if (--level < 0) {
                stop = true;
                break;
            }
            if (registerNode != NULL)
                registerNode(NULL, ZTFLT_CB_POP, NULL, NULL, registerNodeData);
            p += r.length;
            // The pop that matches the run's first push ends the run and is consumed.
            stop = level == 0;
            break;
        case 21:
        case 122: p = skipBlock(p, file->end, r.opcode, r.opcode + 1); break;
        case 20: case 23: case 31: case 33: case 40: case 41: case 42: case 43: case 44:
        case 45: case 46: case 47: case 48: case 49: case 50: case 51: case 52: case 53:
        case 60: case 74: case 76: case 77: case 78: case 79: case 80: case 81: case 82:
        case 85: case 86: case 94:
        case 103: case 104: case 105: case 106: case 107: case 108: case 109: case 110:
        case 119: case 124:
            p += r.length;
            break;
        default:
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "  ConvPolys(%s) unexpected record %d \"%s\" found.",
                     ztGetNodeName(node) != NULL ? ztGetNodeName(node) : "", r.opcode,
                     GetOpcodeName(r.opcode));
            // A record that is not geometry ends the run and stays at the cursor for the caller.
            stop = true;
            break;
        }
        if (stop)
            break;
    }
    // The file ended before the run's pushes were closed.
    if (level > 0 && p >= file->end)
        file->endsOpen = true;
    // Whatever is still pending goes to the parent before the cursor is handed back.
    addToParent(node, makeGeometry(file));
    file->cursor = const_cast<uint8_t *>(p);
}

namespace {

ztNode *makeGeometry(VkFile *file)
{
    // One geode or billboard per kind, shared by all the geostates of the run. They are made when
    // the first geoset of their kind turns up, so none is left empty.
    ztGeode *containers[B_KINDS] = {NULL, NULL, NULL, NULL};
    for (int index : Pending) {
        BldrSet &set = GeoBldrList[(size_t)index];
        for (int kind = 0; kind < B_KINDS; kind++) {
            ztdGeoBldr *b = set[(size_t)kind];
            if (b == NULL)
                continue;
            ztList *gsets = ztdBuildGSets(b);
            for (int i = 0; gsets != NULL && i < gsets->getNum(); i++) {
                ztGeoSet *g = static_cast<ztGeoSet *>((*gsets)[i]);
                if (containers[kind] == NULL) {
                    if (kind == B_POINT_BB || kind == B_AXIAL_BB) {
                        ztBillboard *bb = ztNewBboard();
                        if (kind == B_POINT_BB)
                            ztBboardMode(bb, ZTBB_ROT, 2);
                        containers[kind] = bb;
                    } else {
                        containers[kind] = ztNewGeode();
                    }
                }
                // With geostate tables the geoset stores the index into the table; otherwise it
                // points to the geostate itself. An index outside the list leaves the geoset
                // without one.
                if (doGStateTables)
                    ztGSetGStateIndex(g, index);
                else if (GeoStateList != NULL && index < GeoStateList->getNum())
                    ztGSetGState(g, static_cast<ztGeoState *>((*GeoStateList)[index]));
                ztAddGSet(containers[kind], g);
            }
            if (gsets != NULL)
                ztDelete(gsets);
        }
    }
    // Clears the list but keeps the builders, which take the next run's faces. builderFor enters
    // an index again when its flag is 0.
    for (int index : Pending)
        IsPending[(size_t)index] = 0;
    Pending.clear();
    if (containers[B_DRAPED] != NULL) {
        // Remembered on the file so that fltResolveAlignedGeodes can find the geode again.
        if (file != NULL && file->drapes != NULL)
            file->drapes->add(containers[B_DRAPED]);
        if (DrapedAdapters != NULL)
            fltNodeUserData(containers[B_DRAPED], DrapedAdapters);
    }
    // When no draped geode took the adapters nothing refers to them, and they are deleted here
    // before the pointer is reset.
    if (DrapedAdapters != NULL && ztGetRef(DrapedAdapters) == 0)
        ztDelete(DrapedAdapters);
    DrapedAdapters = NULL;
    int n = 0;
    ztNode *only = NULL;
    for (ztGeode *c : containers)
        if (c != NULL)
            n++, only = c;
    // Nothing collected gives NULL, which callers use as the sign of an empty level or face; a
    // single container is answered directly. Two or more go under a group in the order draped,
    // plain, point, axial.
    if (n <= 1)
        return only;
    ztGroup *group = ztNewGroup();
    for (ztGeode *c : containers)
        if (c != NULL)
            ztAddChild(group, c);
    return group;
}

// After a make that failed half-way: what was collected goes, with the
// builders that held it (new ones are made when needed).
void dropCollected() noexcept
{
    // Pending and IsPending must be reset together: a flag left at 1 would keep builderFor from
    // listing the geostate again, and its later faces would not be built.
    for (int index : Pending) {
        IsPending[(size_t)index] = 0;
        for (ztdGeoBldr *&b : GeoBldrList[(size_t)index]) {
            ztdDelGeoBldr(b);
            b = NULL;
        }
    }
    Pending.clear();
    if (DrapedAdapters != NULL && ztGetRef(DrapedAdapters) == 0)
        ztDelete(DrapedAdapters);
    DrapedAdapters = NULL;
}

} // namespace

extern "C" ztNode *fltMakeGeometry(VkFile *file)
{
    // The entry for outside callers: makeGeometry runs inside the guard, with NULL as the answer
    // and dropCollected as the clean-up for a make that fails.
    return fltGuarded("making the geometry of", file != NULL ? file->name : NULL, "left out",
                      (ztNode *)NULL, [file] { return makeGeometry(file); }, dropCollected);
}

// Faces, light points and mesh polygons given to builders since geomInit; replicated copies are
// not in it.
long long fltPrimitivesGiven(void) { return GStats.given; }

extern "C" int countGSet(ztGeoSet *gset) { return gset != NULL ? PrivateCountGSet(gset) : 0; }

extern "C" void geomInit(void)
{
    // Starts a load: counters to zero, shared state begun, nothing pending. geomExit is its
    // counterpart and reads these counters.
    memset(&GStats, 0, sizeof GStats);
    vkBeginSharedState(doGStateTables);
    Pending.clear();
    Palettes.clear();
}

extern "C" void geomExit(void)
{
    // Prints the totals, then tears down. The report has to come first, as the counts of shared
    // states are read from lists that belong to the shared state ended in the last step.
    const GeomStats &s = GStats;
    char label[64];
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "%s", "");
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "  OpenFlight geometry:");
    if (s.lpOmni + s.lpBi + s.lpUni > 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Light Points:");
        line("      Omnidirectional:", s.lpOmni);
        line("      Bidirectional:", s.lpBi);
        line("      Unidirectional:", s.lpUni);
    }
    long long lines = 0, polys = 0, tris = 0;
    // A polygon of i sides counts as i - 2 triangles, so 3 quads and 2 triangles give 8. Those
    // under 3 sides add none.
    for (int i = 0; i <= 256; i++)
        lines += s.lines[i], polys += s.polys[i], tris += i >= 3 ? (long long)s.polys[i] * (i - 2) : 0;
    if (lines > 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Lines:");
        for (int i = 0; i <= 256; i++) {
            snprintf(label, sizeof label, "      %3d sided:", i);
            line(label, s.lines[i]);
        }
        line("      Total lines:", lines);
    }
    if (polys > 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Polygons:");
        for (int i = 0; i <= 256; i++) {
            snprintf(label, sizeof label, "      %3d sided:", i);
            line(label, s.polys[i]);
        }
        line("      Concave:", s.concave);
        line("      Total triangles:", tris);
    }
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "  Scene Graph geometry:");
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Libqv data:");
    line("      Geosets:", s.geosets);
    line("      Geostates:", listCount(GeoStateList));
    line("      Light point states:", listCount(SharedLptList));
    line("      Materials:", listCount(SharedMtlList));
    line("      Texture envs:", listCount(SharedTevList));
    line("      Texture gens:", listCount(SharedTgnList));
    line("      Textures:", listCount(SharedTexList));
    // Light points are counted as they are read and points from the finished geosets, so the plain
    // points are the difference of the two.
    const long long lp = (long long)s.lpOmni + s.lpUni + s.lpBi;
    if (s.points > 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Points:");
        line("      Light points:", lp);
        line("      Points:", s.points - lp);
        line("      Total points:", s.points);
    }
    const long long allLines = (long long)s.indLines + s.stripLines;
    if (allLines > 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Lines:");
        line("      Independent:", s.indLines);
        line("      In strips:", s.stripLines);
        line("      Strips:", s.lineStrips);
        ratio("      Lines per strip:", s.lineStrips > 0 ? (double)s.stripLines / s.lineStrips : 0.0,
              s.lineStrips > 0);
        line("      Total lines:", allLines);
    }
    // A quad counts as two triangles: 10 triangles, 5 quads and 20 triangles in strips make 40.
    const long long allTris = (long long)s.indTris + 2LL * s.indQuads + s.stripTris;
    if (allTris > 0) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "    Polygons:");
        line("      Triangles:", s.indTris);
        line("      Quads:", s.indQuads);
        line("      Tris in strips:", s.stripTris);
        line("      Strips:", s.triStrips);
        ratio("      Tris per strip:", s.triStrips > 0 ? (double)s.stripTris / s.triStrips : 0.0,
              s.triStrips > 0);
        line("      Total triangles:", allTris);
        ratio("      Tris per geoset:", s.geosets > 0 ? (double)allTris / s.geosets : 0.0,
              s.geosets > 0);
    }
    // The builders are deleted through references to their places, which are set to NULL before
    // the list itself is emptied.
    for (BldrSet &set : GeoBldrList)
        for (ztdGeoBldr *&b : set) {
            ztdDelGeoBldr(b);
            b = NULL;
        }
    GeoBldrList.clear();
    Pending.clear();
    IsPending.clear();
    Palettes.clear();
    // Adapters that no geode took up have no reference and are deleted; others are left to their
    // holder, and just the pointer is dropped.
    if (DrapedAdapters != NULL && ztGetRef(DrapedAdapters) == 0)
        ztDelete(DrapedAdapters);
    DrapedAdapters = NULL;
    // What the load built holds what it uses of the shared state now.
    vkEndSharedState();
}

extern "C" void fltResolveAlignedGeodes(VkFile *file)
{
    Arena = ztGetSharedArena();
    ztList *drapes = file != NULL ? file->drapes : NULL;
    // Runs over the draped geodes makeGeometry recorded on the file. A NULL file or one without
    // drapes does nothing, and a geode that carries no adapters is passed over.
    for (int i = 0; drapes != NULL && i < drapes->getNum(); i++) {
        ztNode *geode = static_cast<ztNode *>((*drapes)[i]);
        void *a = fltGetNodeUserData(geode, fltAdapters::getClassType());
        if (a == NULL)
            continue;
        // The adapters point into the file's image, which the load frees:
        // the geode lets go of them before they are deleted.
        ztuAutoList *list = static_cast<ztuAutoList *>(
            ztGetUserDataSlot(static_cast<ztObject *>(geode), PrivateUserDataSlot));
        // The reference is given back just when the adapters were found in the geode's list,
        // before the ztDelete that follows.
        if (list != NULL && list->remove(a) >= 0)
            ztUnref(a);
        ztDelete(a);
    }
}

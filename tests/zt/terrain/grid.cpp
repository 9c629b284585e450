/*
 * Builds a refined height-field terrain in plain vectors and hands it to the library as a
 * ztTerrain or a ztASD node. buildGrid lays out the base grid, refines it level by level, then
 * derives the attribute records from the finished vertices. scale and flatten edit that forest in
 * place, so they belong between building and installing. Both install paths pass vertices, faces
 * and records through block, so one forest can serve several terrains. attrValue works on the
 * output side, reading values back from a geoset.
 */
#include "grid.h"

#include <ztGeoState.h>
#include <ztInit.h>
#include <ztMemory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace terraintest {

namespace {

float height(float x, float y)
{
    return 0.4f * std::sin(1.3f * x) * std::cos(0.9f * y) + 0.15f * x - 0.05f * y;
}

} // namespace

ztTerrainFace makeFace(int level, int tsid, int a, int b, int c, int gsid)
{
    ztTerrainFace f = {};
    f.level = level;
    f.tsid = tsid;
    const int corners[3] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        f.vert[i] = f.cornerAttr[i] = corners[i];
        // The initializer's 0 is a valid index, so absent refinement vertices and children need an
        // explicit -1.
        f.ref[i] = -1;
    }
    for (int &c : f.child)
        c = -1;
    f.gsid = (uint16_t)gsid;
    return f;
}

TerrainPtr newTerrain()
{
    _ztInitClasses();
    return TerrainPtr(new ((void *)NULL) ztTerrain);
}

Forest buildGrid(const Grid &g)
{
    Forest fr;
    auto addVert = [&fr](float x, float y, const ztVec3 *coarse) {
        ztTerrainVert v = {};
        v.v0.set(x, y, height(x, y));
        // The delta is coarse minus fine, so v0 + vd lands on the parent edge's midpoint; x and y
        // agree, which leaves only a height difference. Base vertices keep a zero delta.
        if (coarse != NULL)
            v.vd.sub(*coarse, v.v0);
        v.nbr[0] = v.nbr[1] = -1;
        fr.verts.push_back(v);
        return (int)fr.verts.size() - 1;
    };
    const int n = g.quads + 1;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            addVert(i * g.size, j * g.size, NULL);
    std::vector<int> level;
    for (int j = 0; j < g.quads; j++)
        for (int i = 0; i < g.quads; i++) {
            const int q = j * g.quads + i;
            // With quads = 2, n is 3 and quad 3 (i = 1, j = 1) has corners 4, 5, 7 and 8. Its
            // faces get strip ids 12 and 13; the gap before 16 keeps a strip from running on into
            // another quad.
            const int p00 = j * n + i, p10 = p00 + 1, p01 = p00 + n, p11 = p01 + 1;
            // One strip of two: the second face's third corner extends it.
            fr.faces.push_back(makeFace(0, 4 * q, p00, p10, p01, q % g.gstates));
            fr.faces.push_back(makeFace(0, 4 * q + 1, p01, p10, p11, q % g.gstates));
            level.push_back(2 * q);
            level.push_back(2 * q + 1);
        }
    // Taken before refinement, so the base faces are the first entries: 8 for 2 quads a side, out
    // of 168 with 3 levels.
    fr.baseFaces = (int)fr.faces.size();
    std::map<std::pair<int, int>, int> mids;
    auto mid = [&](int a, int b) {
        // Neighbouring faces name a shared edge in opposite directions; the ordered key gives both
        // the same midpoint vertex.
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto it = mids.find(key);
        if (it != mids.end())
            return it->second;
        ztVec3 coarse;
        coarse.add(fr.verts[a].v0, fr.verts[b].v0);
        coarse *= 0.5f;
        const int v = addVert(coarse[0], coarse[1], &coarse);
        mids[key] = v;
        return v;
    };
    for (int k = 0; k + 1 < g.levels; k++) {
        std::vector<int> next;
        for (size_t p = 0; p < level.size(); p++) {
            // Faces are addressed by index and their corners copied out, since the push_back calls
            // below can move the vector's storage.
            const int f = level[p];
            const int a = fr.faces[f].vert[0], b = fr.faces[f].vert[1], c = fr.faces[f].vert[2];
            const int m[3] = {mid(a, b), mid(b, c), mid(c, a)};
            // Strip ids restart at each level, 8 apart per parent: position 3 gives 24, 25 and 26
            // to the chained children and 29 to the lone one.
            const int gsid = fr.faces[f].gsid, t = 8 * (int)p;
            // Corner children and the centre; a strip runs over the first,
            // the centre and the third, the second stands alone.
            const ztTerrainFace kids[4] = {makeFace(k + 1, t, a, m[0], m[2], gsid),
                                           makeFace(k + 1, t + 5, m[0], b, m[1], gsid),
                                           makeFace(k + 1, t + 2, m[2], m[1], c, gsid),
                                           makeFace(k + 1, t + 1, m[2], m[0], m[1], gsid)};
            for (int i = 0; i < 4; i++) {
                fr.faces[f].child[i] = (int)fr.faces.size();
                next.push_back((int)fr.faces.size());
                fr.faces.push_back(kids[i]);
            }
            for (int i = 0; i < 3; i++)
                fr.faces[f].ref[i] = fr.faces[f].refAttr[i] = m[i];
        }
        level = next;
    }
    fr.numGStates = g.gstates;

    // One record per vertex: normal, colour and texture coordinate pairs.
    static const int widths[3] = {6, 8, 4};
    fr.kinds = g.kinds;
    // Absent kinds take no room in a record: normals and texture coordinates alone make a stride
    // of 6 + 4 = 10.
    for (int k = 0; k < 3; k++)
        if (g.kinds & (ZTASD_NORMALS << k))
            fr.stride += widths[k];
    for (const ztTerrainVert &v : fr.verts) {
        const float x = v.v0[0], y = v.v0[1];
        ztVec3 normal(-0.52f * std::cos(1.3f * x) - 0.15f, 0.36f * std::sin(0.9f * y) + 0.05f,
                      1.0f);
        normal.normalize();
        // A vertex without a height delta, as on the base grid, gets a zero normal delta; the
        // colour and texture deltas are the same for every vertex.
        const bool moving = v.vd[2] != 0.0f;
        const float values[3][8] = {
            {normal[0], normal[1], normal[2], moving ? 0.05f : 0.0f, moving ? -0.03f : 0.0f, 0.0f},
            {0.1f * x, 0.1f * y, 0.5f, 1.0f, 0.1f, 0.0f, -0.1f, 0.0f},
            {x, y, 0.01f, 0.02f}};
        for (int k = 0; k < 3; k++)
            if (g.kinds & (ZTASD_NORMALS << k))
                fr.records.insert(fr.records.end(), values[k], values[k] + widths[k]);
    }
    fr.overall = {0.0f, 0.0f, 1.0f, 0.1f, -0.05f, 0.0f, 0.2f, 0.4f, 0.6f, 1.0f,
                  0.1f, 0.1f, 0.1f, 0.0f, 0.5f, 0.5f, 0.25f, -0.5f};
    for (int k = 0; k < g.levels; k++)
        fr.lods.push_back({64.0f / (float)(1 << k), 16.0f / (float)(1 << k)});
    return fr;
}

void scale(Forest &fr, float k)
{
    // Position and delta grow together, so v0 + vd stays on the parent edge; the attribute records
    // stay as built.
    for (ztTerrainVert &v : fr.verts) {
        v.v0 *= k;
        v.vd *= k;
    }
    for (ztTerrainLODRange &l : fr.lods) {
        l.range *= k;
        l.morph *= k;
    }
}

void flatten(Forest &fr)
{
    for (ztTerrainVert &v : fr.verts)
        v.v0[2] = v.vd[2] = 0.0f;
}

namespace {

void *block(const void *data, size_t bytes)
{
    // An empty array still asks for one byte, and the copy is skipped because an empty vector's
    // data may be null.
    void *p = ztMalloc((unsigned int)std::max<size_t>(bytes, 1), NULL);
    if (bytes)
        memcpy(p, data, bytes);
    return p;
}

} // namespace

void install(ztTerrain *t, const Forest &fr)
{
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, (int)fr.lods.size(), (void *)fr.lods.data());
    const int all = ZTASD_NORMALS | ZTASD_COLORS | ZTASD_TEXCOORDS;
    // The overall record carries every kind; by default it binds those the
    // records do not.
    const int overall = fr.overallKinds >= 0 ? fr.overallKinds : all & ~fr.kinds;
    if (overall != 0)
        t->setAttr(ZTASD_ATTR_OVERALL, overall, 1,
                   block(fr.overall.data(), fr.overall.size() * sizeof(float)));
    // The stride is 0 when the records carry no kinds, so this test also guards the division.
    if (fr.kinds != 0)
        t->setAttr(ZTASD_ATTR_PER_VERTEX, fr.kinds, (int)(fr.records.size() / fr.stride),
                   block(fr.records.data(), fr.records.size() * sizeof(float)));
    t->setAttr(ZTASD_ATTR_VERTICES, 0, (int)fr.verts.size(),
               block(fr.verts.data(), fr.verts.size() * sizeof(ztTerrainVert)));
    t->setAttr(ZTASD_ATTR_FACES, 0, (int)fr.faces.size(),
               block(fr.faces.data(), fr.faces.size() * sizeof(ztTerrainFace)));
    t->setNumBaseFaces(fr.baseFaces);
}

TerrainPtr terrainOf(const Forest &fr)
{
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    t->reconfig();
    t->setEvalMethod(ZTASD_EVAL_DIST);
    return t;
}

void giveStates(ztTerrain *t, int n)
{
    ztGeoState **states = (ztGeoState **)ztCalloc((unsigned)n, sizeof(ztGeoState *), NULL);
    for (int i = 0; i < n; i++)
        states[i] = new ztGeoState;
    t->setGStates(states);
    t->setNumGStates(n);
}

ztASD *nodeOf(const Forest &fr)
{
    ztASD *asd = ztNewASD();
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, (int)fr.lods.size(), (void *)fr.lods.data());
    // The overall record plays no part here, unlike in install.
    if (fr.kinds)
        ztASDAttr(asd, ZTASD_ATTR_PER_VERTEX, fr.kinds, (int)(fr.records.size() / fr.stride),
                  block(fr.records.data(), fr.records.size() * sizeof(float)));
    ztASDAttr(asd, ZTASD_ATTR_VERTICES, 0, (int)fr.verts.size(),
              block(fr.verts.data(), fr.verts.size() * sizeof(ztTerrainVert)));
    ztASDAttr(asd, ZTASD_ATTR_FACES, 0, (int)fr.faces.size(),
              block(fr.faces.data(), fr.faces.size() * sizeof(ztTerrainFace)));
    ztASDNumBaseFaces(asd, fr.baseFaces);
    ztASDEvalMethod(asd, ZTASD_EVAL_DIST);
    ztASDMorphAttrs(asd, fr.kinds);
    ztASDConfig(asd);
    return asd;
}

const float *attrValue(ztGeoSet *g, int attr, int width, int e)
{
    void *list;
    unsigned short *index;
    g->getAttrLists(attr, &list, &index);
    if (list == NULL || g->getAttrBind(attr) == ZTGS_OFF)
        return NULL;
    // An overall binding uses its first index, or value 0 without an index list. Values lie width
    // floats apart: index 3 with width 4 starts at float 12.
    const int at = g->getAttrBind(attr) == ZTGS_PER_VERTEX ? index[e] : index ? index[0] : 0;
    return (const float *)list + width * at;
}

} // namespace terraintest

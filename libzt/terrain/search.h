// The storage the terrain's searches reuse from call to call: two level
// lists of face ids and a mark per face, so that a breadth-first search
// over the face forest holds each face at most once (a forest whose
// children are shared cannot multiply a level) and, once grown, allocates
// nothing.
#ifndef ZT_TERRAIN_SEARCH_H
#define ZT_TERRAIN_SEARCH_H

#include <ztBox.h>
#include <ztTerrain.h>

#include <vector>

struct ztTerrainSearch {
    std::vector<int> level[2];
    std::vector<unsigned> mark;
    unsigned stamp = 0;
};

namespace zt_terrain {

// The level lists of one search over a forest of n faces: `current` is
// read while `next` is filled, then they swap.
class LevelLists {
public:
    LevelLists(ztTerrain &terrain, int numFaces);
    // Appends face f to the next level unless this search holds it already.
    void add(int f)
    {
        if (s_.mark[f] != s_.stamp) {
            s_.mark[f] = s_.stamp;
            s_.level[1 - cur_].push_back(f);
        }
    }
    const std::vector<int> &current() const { return s_.level[cur_]; }
    // Makes the next level current; false when it is empty.
    bool advance();

private:
    ztTerrainSearch &s_;
    int cur_ = 0;
};

void freeSearch(ztTerrainSearch *search);

// Whether a search segment may reach a face box: the box test on the box
// grown by `pad`, so that the test's rounding loses no line through a
// corner or along a side of a box (a vertex of the terrain or its outer
// edge). The triangles decide.
inline bool mayReach(const ztBox &box, const ztSeg *seg, float pad)
{
    ztBox grown;
    for (int k = 0; k < 3; k++) {
        grown.min[k] = box.min[k] - pad;
        grown.max[k] = box.max[k] + pad;
    }
    float d1, d2;
    return !(box.max[0] < box.min[0]) && grown.isect(seg, &d1, &d2) != 0;
}

// The growth for a segment (or any part of it) and the boxes within the
// terrain's whole box: a few units in the last place of the largest
// coordinate either reaches.
float reachPad(const ztBox &whole, const ztSeg *seg);

} // namespace zt_terrain

#endif

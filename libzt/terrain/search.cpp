#include "terrain/search.h"

#include <algorithm>
#include <math.h>

namespace zt_terrain {

LevelLists::LevelLists(ztTerrain &t, int numFaces)
    : s_(t.search != NULL ? *t.search : *(t.search = new ztTerrainSearch))
{
    if ((int)s_.mark.size() < numFaces)
        s_.mark.resize((size_t)numFaces, 0);
    if (++s_.stamp == 0) {
        std::fill(s_.mark.begin(), s_.mark.end(), 0u);
        s_.stamp = 1;
    }
    s_.level[0].clear();
    s_.level[1].clear();
    cur_ = 1; // the first add fills level 0
}

bool LevelLists::advance()
{
    s_.level[cur_].clear();
    cur_ = 1 - cur_;
    return !s_.level[cur_].empty();
}

void freeSearch(ztTerrainSearch *search) { delete search; }

bool mayReach(const ztBox &box, const ztSeg *seg)
{
    if (box.max[0] < box.min[0])
        return false;
    float reach = seg->length;
    for (int k = 0; k < 3; k++)
        reach = std::max({reach, fabsf(box.min[k]), fabsf(box.max[k]), fabsf(seg->pos[k])});
    const float pad = 1e-6f * reach;
    ztBox grown = box;
    for (int k = 0; k < 3; k++) {
        grown.min[k] -= pad;
        grown.max[k] += pad;
    }
    float d1, d2;
    return grown.isect(seg, &d1, &d2) != 0;
}

} // namespace zt_terrain

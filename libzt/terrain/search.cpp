/*
 * Backs breadth-first face searches with storage kept on the terrain, created by its first search;
 * a second LevelLists on the same terrain would wipe the lists of one still running.
 */
#include "terrain/search.h"

#include <algorithm>
#include <math.h>

namespace zt_terrain {

LevelLists::LevelLists(ztTerrain &t, int numFaces)
    : s_(t.search != NULL ? *t.search : *(t.search = new ztTerrainSearch))
{
    if ((int)s_.mark.size() < numFaces)
        s_.mark.resize((size_t)numFaces, 0);
    // A new stamp unmarks every face at once; at wraparound old marks could match again, and 0 is
    // the unmarked value.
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
    // The level just read becomes the one add fills, so it must be emptied first.
    s_.level[cur_].clear();
    cur_ = 1 - cur_;
    return !s_.level[cur_].empty();
}

void freeSearch(ztTerrainSearch *search) { delete search; }

float reachPad(const ztBox &whole, const ztSeg *seg)
{
    const bool empty = whole.max[0] < whole.min[0];
    float reach = seg->length;
    for (int k = 0; k < 3; k++) {
        reach = std::max(reach, fabsf(seg->pos[k]) + seg->length);
        if (!empty)
            reach = std::max({reach, fabsf(whole.min[k]), fabsf(whole.max[k])});
    }
    // Scales with magnitude as float rounding does: a reach of 1000 gives a pad of 0.001.
    return 1e-6f * reach;
}

} // namespace zt_terrain

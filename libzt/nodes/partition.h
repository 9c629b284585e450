// What the partition's sources share: the pairs, cells and set-aside
// subtrees every buffer copy of a partition shares, its flag bits, and
// the node kinds whose subtrees are not binned.
#ifndef ZT_NODES_PARTITION_H
#define ZT_NODES_PARTITION_H

#include <ztGeode.h>
#include <ztPartition.h>

#include <vector>

// Flag bits beside the dropped-axis code (bits 0-1).
#define ZTPART_F_ORIGIN      0x10u
#define ZTPART_F_MAX_SPACING 0x20u
#define ZTPART_F_MIN_SPACING 0x40u
#define ZTPART_F_GRID_LINES  0x80u

class _ztPartShared {
public:
    // A geometry set below the partition and the id of its geode, which
    // holds no reference: a pair whose geode is gone or no longer holds
    // the set is passed over.
    struct Pair {
        int32_t geodeId;
        ztGeoSet *gset;
    };
    ~_ztPartShared();

    std::vector<Pair> pairs;
    // Cell (i, j) is cells[j * numCells[a] + i]: pair indices in binning
    // order. Cells are never removed, only emptied.
    std::vector<std::vector<int32_t>> cells;
    // Ids of the subtrees intersected whole, after the cell walk.
    std::vector<int> unbinned;
    ztGeode *gridGeode = nullptr;
};

namespace zt {
// Transforms (single precision), morphs, switches and sequences: their
// subtrees are neither measured nor binned.
bool partSetAside(const ztNode *node);
} // namespace zt

#endif

/*
 * Walks a display list's chunks token by token and copies each token into a vector of its own.
 */
#include "support/dlcells.h"

namespace zttest {

std::vector<std::vector<uint64_t>> dlCells(const ztDispList *dl)
{
    std::vector<std::vector<uint64_t>> out;
    for (const ztDLChunk *c = dl->headChunk; c != NULL; c = c->next) {
        // The tail chunk is filled only up to the write position; earlier ones run to their end or
        // to a DL_SKIPWORDS cell.
        const DLElt *limit = c == dl->tailChunk ? dl->writePos : c->end;
        for (const DLElt *t = c->cells; t < limit && t->i != DL_SKIPWORDS;) {
            const int n = ztDispList::qv_tokenLength(t);
            std::vector<uint64_t> cells;
            // Only the 32-bit opcode of cell 0 is taken, so its upper half reads as zero.
            for (int k = 0; k < n; k++)
                cells.push_back(k == 0 ? (uint64_t)(uint32_t)t->i : t[k].u64);
            out.push_back(cells);
            t += n;
        }
        if (c == dl->tailChunk)
            break;
    }
    return out;
}

} // namespace zttest

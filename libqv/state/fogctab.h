// What fogs and colour tables share: their words of the statistics' mode
// blocks and the order of float arrays used by their compare.
#ifndef QV_STATE_FOGCTAB_H
#define QV_STATE_FOGCTAB_H

#include "state/hooks.h"

// Words of the mode-call and mode-change blocks.
enum qvFogCtabWord { QV_STAT_FOGS = 32, QV_STAT_FOG_RAMPS = 33, QV_STAT_COLORTABLES = 34 };

// n floats in order: -1, 0 or 1 at the first difference.
inline int qvFloatOrder(const float *a, const float *b, int n)
{
    for (int i = 0; i < n; i++) {
        if (a[i] < b[i])
            return -1;
        if (a[i] > b[i])
            return 1;
    }
    return 0;
}

inline int qvIntOrder(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

#endif

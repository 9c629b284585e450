// What the frame-statistics sources share: update codes and dirty bits.
#ifndef ZT_STATS_FSTATS_H
#define ZT_STATS_FSTATS_H

namespace zt {

enum {
    FSTATS_UPDATE_PERIOD = 101,
    FSTATS_UPDATE_CLASSES = 102,
    FSTATS_UPDATE_MODES = 103,
    FSTATS_UPDATE_CURRENT = 107,
    FSTATS_UPDATE_AVERAGE = 108,
};

enum {
    FSTATS_DIRTY_MODE = 0x1,
    FSTATS_DIRTY_EMODE = 0x2,
    FSTATS_DIRTY_OMODE = 0x4,
    FSTATS_DIRTY_DRAW = 0x10,       // draw results wait for the application side
    FSTATS_DIRTY_DRAW_TAKEN = 0x40, // and were taken in the last application frame
};

} // namespace zt

#endif

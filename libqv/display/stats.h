// What the statistics modules share: the process-wide hardware switches
// and collection state, the class tables, and the hardware collection
// steps that opening and closing call.
#ifndef QV_DISPLAY_STATS_H
#define QV_DISPLAY_STATS_H

#include <ztStats.h>

// Class tables, by class index.
extern const unsigned int qvStatsClassBit[ZTSTATS_NUM_CLASSES];
extern const unsigned int qvStatsAllModes[ZTSTATS_NUM_CLASSES];
extern const unsigned int qvStatsDftModes[ZTSTATS_NUM_CLASSES];

struct QvStatsHw {
    int cpu;                 // hardware switches, 0 or 1
    int pipe;
    int fill;
    int dcBits;              // stencil bits of depth complexity
    unsigned int stenMask;   // 2^bits - 1
    int stenBits;            // stencil bits of the fill pass under way
    bool fillPass;           // a fill pass has begun
    unsigned int doHwCollect; // hardware classes to collect at the next close
    int numCPUs;
    int sinfosz;             // bytes of one system-information buffer
    unsigned char cpuValid[ZTSU_MAX_CPUS];
    bool haveTStampBuf;      // a stamp buffer is active
};
extern QvStatsHw qvStatsHw;

// The graphics-pipe instruments, provided inside the library (no GPU
// work): stops, the last marker, whether a marker was stopped since the
// last poll, the stamps sent, read and returned, the last completed
// marker, the instrument buffer and its read position.
struct QvInstruments {
    int enabled;
    unsigned int stops;
    unsigned int lastMarker;
    bool pending;
    unsigned int sent, read, returned;
    unsigned int lastCompleted;
    unsigned int *buffer;    // QV_INSTRUMENT_WORDS words, made once
    unsigned int *readPos;
};
extern QvInstruments qvInstruments;
const int QV_INSTRUMENT_BYTES = 1280;
const int QV_INSTRUMENT_WORDS = QV_INSTRUMENT_BYTES / 4;
const unsigned int QV_INSTRUMENT_ID = 0x817F;
// The words of one instrument record.
const int QV_INSTRUMENT_RECORD_WORDS = 10;

// Hardware collection of a class newly opened (fill, pipe or CPU) with
// its open mode.
void qvStartHWStats(unsigned int classBit, unsigned int mode);
void qvEndFillStats();
void qvInitCPUInfo();
// The graphics feature word of the current display.
unsigned int qvStatsGfxFeatures();

#endif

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
};
extern QvStatsHw qvStatsHw;

// The graphics-pipe instruments: time stamps of the GL timer queries
// (GL_TIMESTAMP), issued by each statistics object in frames and read a
// frame later in the context they were issued in, so that nothing waits
// for the pipe; each object keeps its own stamps. What a collection reads
// is written into the instrument buffer as records (the instrument id, the
// record length, words 3-6 the host, transform, fill and total ticks of
// 2e-8 seconds, word 8 the marker), which the collection then walks.
// Host, transform and fill are not measured: their ticks are 0, and the
// total of a stamp is the time since the stamp before it in its frame.
struct QvInstruments {
    int enabled;
    unsigned int *buffer;    // QV_INSTRUMENT_WORDS words, made once
    unsigned int *readPos;
};
extern QvInstruments qvInstruments;
const int QV_INSTRUMENT_BYTES = 1280;
const int QV_INSTRUMENT_WORDS = QV_INSTRUMENT_BYTES / 4;
const unsigned int QV_INSTRUMENT_ID = 0x817F;
// The words of one instrument record.
const int QV_INSTRUMENT_RECORD_WORDS = 10;
// A statistics object destroyed: its stamps are forgotten.
void qvForgetPipeStamps(unsigned int id);

// Hardware collection of a class newly opened (fill, pipe or CPU) with
// its open mode.
void qvStartHWStats(unsigned int classBit, unsigned int mode);
void qvEndFillStats();
void qvInitCPUInfo();
// Whether this machine gives processor figures (/proc/stat can be read).
int qvCPUFiguresAvailable();
// Buffer swaps the toolkit made, for the CPU figures.
extern unsigned long long qvSwapCount;
// The graphics feature word of the current display.
unsigned int qvStatsGfxFeatures();

#endif

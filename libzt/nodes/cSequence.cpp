// The flat C interface of sequences.
#include <ztSequence.h>

#include "runtime/capi.h"

// Creates sequences and sets or reads their duration, interval, mode, frame times and current
// frame, each call resolving the sequence before it forwards.
extern "C" ztSequence *ztNewSeq(void) { return new ztSequence(); }

extern "C" ztType *ztGetSeqClassType(void) { return ztSequence::getClassType(); }

extern "C" void ztSeqDuration(ztSequence *seq, float speed, int reps)
{
    ZT_RESOLVE(seq, ztSequence);
    seq->nb_setDuration(speed, reps);
}

extern "C" void ztGetSeqDuration(const ztSequence *seq, float *speed, int *reps)
{
    // When resolving fails nothing is written through speed or reps, so a caller that must tell
    // the difference sets them beforehand.
    ZT_RESOLVE(seq, ztSequence);
    seq->nb_getDuration(speed, reps);
}

extern "C" void ztSeqInterval(ztSequence *seq, int mode, int begin, int end)
{
    ZT_RESOLVE(seq, ztSequence);
    seq->nb_setInterval(mode, begin, end);
}

extern "C" void ztGetSeqInterval(const ztSequence *seq, int *mode, int *begin, int *end)
{
    // As with the duration, a failed resolve leaves all three outputs as the caller had them.
    ZT_RESOLVE(seq, ztSequence);
    seq->nb_getInterval(mode, begin, end);
}

extern "C" void ztSeqMode(ztSequence *seq, int mode)
{
    ZT_RESOLVE(seq, ztSequence);
    seq->nb_setMode(mode);
}

extern "C" int ztGetSeqMode(const ztSequence *seq)
{
    ZT_RESOLVE(seq, ztSequence, -1);
    return seq->nb_getMode();
}

extern "C" void ztSeqTime(ztSequence *seq, int i, double time)
{
    ZT_RESOLVE(seq, ztSequence);
    seq->nb_setTime(i, time);
}

extern "C" double ztGetSeqTime(const ztSequence *seq, int i)
{
    ZT_RESOLVE(seq, ztSequence, -1.0);
    return seq->nb_getTime(i);
}

extern "C" int ztGetSeqFrame(const ztSequence *seq, int *repsDone)
{
    // A failed resolve answers -1 and leaves repsDone unwritten.
    ZT_RESOLVE(seq, ztSequence, -1);
    return seq->nb_getFrame(repsDone);
}

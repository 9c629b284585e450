// The counting sites of other subsystems: each tests the current
// statistics pointers first, so that nothing is counted (and almost
// nothing is spent) while no statistics are open.
#ifndef QV_DISPLAY_STATSCOUNT_H
#define QV_DISPLAY_STATSCOUNT_H

#include <ztStats.h>

#include <initializer_list>

// A geometry set drawn or recorded: counted while geometry statistics
// are open.
// (ztCurGeomStats is set only while ztCurStats is: one test.)
inline void qvStatsCountGSet(ztGeoSet *g)
{
    if (__builtin_expect(ztCurGeomStats != NULL, 0))
        ztCurStats->qv_count(g);
}

// A geometry state applied (at once or recorded), and one taken from a
// geometry-state table: counted while the geometry class is open.
inline void qvStatsCountGState()
{
    if (__builtin_expect(ztCurGeomStats != NULL, 0))
        ztCurStats->gstateCounts[0] += 1.0f;
}
inline void qvStatsCountGStateIndex()
{
    if (__builtin_expect(ztCurGeomStats != NULL, 0))
        ztCurStats->gstateCounts[1] += 1.0f;
}

// A display list drawn or preprocessed.
inline void qvStatsCountDList()
{
    if (ztCurGeomStats != NULL)
        ztCurGeomStats->w[ZTSG_DLISTS] += 1.0f;
}

// A highlight drawn alone.
inline void qvStatsCountHlight()
{
    if (ztCurGeomStats != NULL)
        ztCurGeomStats->w[ZTSG_HLIGHT] += 1.0f;
}

// A texture load of `bytes` bytes: a load and its bytes in both mode
// blocks (every load changes what OpenGL holds).
inline void qvStatsCountTexLoad(double bytes)
{
    if (ztCurStateStats == NULL)
        return;
    for (float *b : {ztCurStateStats->modeCall, ztCurStateStats->modeChange})
        if (b != NULL) {
            b[ZTSM_TEXLOADS] += 1.0f;
            b[ZTSM_TEXBYTES] += (float)bytes;
        }
}

// A texture load of w x h x d texels taking `time` milliseconds, in the
// texture-load class.
inline void qvStatsRecordTexLoad(int w, int h, int d, float time)
{
    if (ztCurTexLoadStats != NULL)
        ztCurTexLoadStats->qv_recordTexLoad(w, h, d, time);
}

#endif

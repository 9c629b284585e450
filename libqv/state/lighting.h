// What materials, lights and light models share: their words of the
// statistics' mode blocks and small value helpers.
#ifndef QV_STATE_LIGHTING_H
#define QV_STATE_LIGHTING_H

#include "state/attrclass.h"

// Words of the mode-call and mode-change blocks.
enum qvLightingWord {
    QV_STAT_MATERIAL = 25,
    QV_STAT_LIGHT = 26,
    QV_STAT_LIGHT_INFINITE = 27,
    QV_STAT_LIGHT_LOCAL = 28,
    QV_STAT_LMODEL = 29,
    QV_STAT_LMODEL_TWOSIDE = 30,
    QV_STAT_LMODEL_LOCAL = 31
};

inline bool qvSameFloats(const float *a, const float *b, int n)
{
    for (int i = 0; i < n; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

inline void qvSetFloats(float *dst, float a, float b, float c, float d)
{
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
    dst[3] = d;
}

// Three floats in and out (the outputs may be NULL).
inline void qvSet3(float *dst, float a, float b, float c)
{
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
}

inline void qvGet3(const float *v, float *a, float *b, float *c)
{
    if (a)
        *a = v[0];
    if (b)
        *b = v[1];
    if (c)
        *c = v[2];
}

#endif

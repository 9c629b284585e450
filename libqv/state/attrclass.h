// What attribute classes share: the registration of their applies with
// the state code, the words of the statistics' mode blocks that fogs and
// colour tables count in, and the orders their compares use.
#ifndef QV_STATE_ATTRCLASS_H
#define QV_STATE_ATTRCLASS_H

#include "state/hooks.h"

// Registers class T's internal apply (T::qv_apply) and public apply
// (T::apply) for attribute token `token`; a static instance in the
// class's source file does it at load.
template <class T> struct qvAttrClass {
    explicit qvAttrClass(unsigned long long token)
    {
        int bit = qvTokenBit(token);
        _qvAttrOps[bit].qvApply = applyNow;
        _qvAttrOps[bit].apply = applyPublic;
    }
    static void applyNow(void *attr, int)
    {
        if (attr)
            static_cast<T *>(attr)->qv_apply();
    }
    static void applyPublic(void *attr, int)
    {
        if (attr)
            static_cast<T *>(attr)->apply();
    }
};

// Words of the mode-call and mode-change blocks.
enum qvFogCtabWord { QV_STAT_FOGS = 32, QV_STAT_FOG_RAMPS = 33, QV_STAT_COLORTABLES = 34 };

// Whether a setter's new value is the one held: a NaN is the same as a
// NaN, and differs from every number.
inline bool qvSameFloat(float a, float b) { return a == b || (a != a && b != b); }

// Compares n floats in order: -1, 0 or 1 at the first difference. A NaN
// equals a NaN and orders after every number, so that a value differing
// only by a NaN is never taken for the same.
inline int qvCompareFloats(const float *a, const float *b, int n)
{
    for (int i = 0; i < n; i++) {
        if (a[i] < b[i])
            return -1;
        if (a[i] > b[i])
            return 1;
        if (!qvSameFloat(a[i], b[i]))
            return a[i] != a[i] ? 1 : -1;
    }
    return 0;
}

inline int qvIntOrder(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

#endif

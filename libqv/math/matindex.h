// Row and column indexes of the 4x4 matrices: 0 to 3. Another index is
// refused with a warning naming the function, and the caller writes and
// reads nothing. The test is one unsigned compare; the warning is out of
// line.
#ifndef QV_MATH_MATINDEX_H
#define QV_MATH_MATINDEX_H

namespace qv {

// "<function>() <what> <i> out of range 0-3." at Warning/Usage.
[[gnu::cold, gnu::noinline]] void badMatIndex(const char *function, const char *what, int i);

// Whether i indexes a row or column (`what`: "Row" or "Column") of a 4x4
// matrix; another index gets the warning above.
inline bool matIndexFits(int i, const char *function, const char *what)
{
    if (__builtin_expect((unsigned)i <= 3u, 1))
        return true;
    badMatIndex(function, what, i);
    return false;
}

} // namespace qv

#endif

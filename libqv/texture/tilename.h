// Tile file names from a pattern: the pattern is walked conversion by
// conversion and each conversion is checked against the argument code
// that feeds it, then written with snprintf and a value of the matching
// type; the pattern itself never reaches printf.
#ifndef QV_TEXTURE_TILENAME_H
#define QV_TEXTURE_TILENAME_H

#include <stddef.h>

namespace qvTileName {

// The values the argument codes name: 0-8 and 11-13 are integers, 9 and
// 10 strings.
struct Values {
    int ints[14];
    const char *server;
    const char *cacheName;
};

// Walks `pattern` with `nargs` argument codes. With `out` the name is
// written there (cut to cap - 1 characters, always terminated); without
// it the pattern is checked and the name only counted. `values` may be
// NULL (every conversion then 0 or empty). Answers the length of the
// whole name, or -1 when the pattern is refused (*why then says why).
long format(const char *pattern, int nargs, const int *codes, const Values *values, char *out,
            size_t cap, const char **why);

} // namespace qvTileName

#endif

/*
 * Both readers hand the variable's text to the C library's number parsers and store the result
 * only when the whole text was used and the value is acceptable. A refused value is reported
 * through ztNotify and leaves the caller's variable untouched, so a default put there beforehand
 * survives.
 */
#include "runtime/envread.h"

#include <ztNotify.h>

#include <climits>
#include <cmath>
#include <errno.h>
#include <stdlib.h>

namespace {

// Whether parsing `text` used all of it (`end`: where parsing stopped).
bool whole(const char *text, const char *end)
{
    return end != text && end != NULL && *end == '\0';
}

} // namespace

bool qvEnvInteger(const char *name, int base, long long lo, long long hi, long long *value)
{
    const char *text = getenv(name);
    if (text == NULL)
        return false;
    char *end = NULL;
    // strtoll reports overflow through errno with a clamped result, so an ERANGE left from earlier
    // would refuse a good value.
    errno = 0;
    const long long v = strtoll(text, &end, base);
    if (!whole(text, end) || errno == ERANGE || v < lo || v > hi) {
        if (lo == LLONG_MIN && hi == LLONG_MAX)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s=\"%s\" is not a number; ignored", name, text);
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s=\"%s\" is not a number from %lld to %lld; ignored",
                     name, text, lo, hi);
        errno = 0;
        return false;
    }
    *value = v;
    return true;
}

bool qvEnvReal(const char *name, double *value)
{
    const char *text = getenv(name);
    if (text == NULL)
        return false;
    char *end = NULL;
    errno = 0;
    const double v = strtod(text, &end);
    // Overflow arrives as an infinity, so this test refuses it without looking at errno.
    if (!whole(text, end) || !std::isfinite(v)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s=\"%s\" is not a number; ignored", name, text);
        errno = 0;
        return false;
    }
    *value = v;
    return true;
}

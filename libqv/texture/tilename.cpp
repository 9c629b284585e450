// Tile file names from a pattern, written conversion by conversion.
#include "texture/tilename.h"

#include <stdio.h>
#include <string.h>

namespace qvTileName {

namespace {

// Expands a tile name pattern in one pass: literal text is copied directly, and each conversion is
// rebuilt in a small buffer, checked against its argument code and handed to snprintf alone.
// Characters are counted whether or not they fit, so the same walk serves for checking, measuring
// and writing. A refusal at any point empties the output and answers -1.
const int kMaxConversions = 16;
const int kMaxWidth = 255;
const int kNumCodes = 14;

bool isStringCode(int code) { return code == 9 || code == 10; }

} // namespace

long format(const char *pattern, int nargs, const int *codes, const Values *values, char *out,
            size_t cap, const char **why)
{
    // Lets refuse store its text without testing for NULL. On success *why is left untouched.
    const char *dummy;
    if (why == NULL)
        why = &dummy;
    if (codes == NULL || nargs < 0)
        nargs = 0;
    // A buffer of size 0 cannot hold even the terminator, and cap - 1 would wrap to a huge size_t
    // below, so the call becomes a counting one.
    if (out != NULL && cap == 0)
        out = NULL;
    long len = 0;
    // Copies n characters of literal text.
    auto put = [&](const char *text, size_t n) {
        for (size_t i = 0; i < n; i++, len++)
            if (out != NULL && (size_t)len < cap - 1)
                out[len] = text[i];
    };
    auto refuse = [&](const char *text) {
        *why = text;
        if (out != NULL)
            out[0] = '\0';
        return -1L;
    };
    int conversions = 0;
    for (const char *p = pattern ? pattern : ""; *p != '\0';) {
        if (*p != '%') {
            put(p++, 1);
            continue;
        }
        p++;
        if (*p == '%') {
            put(p++, 1);
            continue;
        }
        // %[flags][width]conversion
        char conv[32];
        int k = 0;
        conv[k++] = '%';
        bool onlyMinus = true, alternate = false;
        while (*p != '\0' && strchr("-+ #0", *p) != NULL) {
            // Keeps conv within its 32 characters: '%' and at most 11 flags, 3 width digits, the
            // letter and the terminator make 17. Leading zeros are taken here as flags, so the
            // width digits start at 1 to 9.
            if (k >= 12)
                return refuse("too many flags");
            onlyMinus = onlyMinus && *p == '-';
            alternate = alternate || *p == '#';
            conv[k++] = *p++;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p - '0');
            if (width > kMaxWidth)
                return refuse("a width above 255");
            conv[k++] = *p++;
        }
        const char c = *p;
        // Has to come before the strchr tests: strchr also finds the terminator of its set, so a
        // '\0' would pass for a length modifier.
        if (c == '\0')
            return refuse("the pattern ends inside a conversion");
        if (c == '*')
            return refuse("a width taken from the arguments ('*')");
        if (c == '.')
            return refuse("a precision");
        if (strchr("hlLqjzt", c) != NULL)
            return refuse("a length modifier");
        if (c == 'n')
            return refuse("a %n conversion");
        const bool isInt = strchr("diuxXo", c) != NULL;
        const bool isString = c == 's';
        if (!isInt && !isString)
            return refuse("a conversion other than d, i, u, x, X, o and s");
        if (conversions >= kMaxConversions)
            return refuse("more than 16 conversions");
        // Conversions beyond the last code get -1: an integer one is then written as 0, a string
        // one is refused.
        const int code = conversions < nargs ? codes[conversions] : -1;
        if (conversions < nargs && (code < 0 || code >= kNumCodes))
            return refuse("an unknown argument code");
        if (isString && code < 0)
            return refuse("a string conversion without an argument code");
        if (code >= 0 && isString != isStringCode(code))
            return refuse("a conversion whose type does not match its argument code");
        if (isString && !onlyMinus)
            return refuse("a flag other than '-' on a string conversion");
        // printf has no alternative form of a decimal number.
        if (alternate && (c == 'd' || c == 'i' || c == 'u'))
            return refuse("a '#' flag on a decimal conversion");
        conv[k++] = c;
        conv[k] = '\0';
        conversions++;
        p++;
        // Written into the rest of the buffer, or only counted (a
        // zero-sized write) without a buffer or room in it; without values
        // the conversion counts as 0 or an empty string.
        const size_t room = out != NULL && (size_t)len < cap ? cap - (size_t)len : 0;
        char *dst = room > 0 ? out + len : NULL;
        int n;
        if (isString) {
            const char *s = values == NULL ? "" : code == 9 ? values->server : values->cacheName;
            n = snprintf(dst, room, conv, s ? s : "");
        } else {
            const int v = code >= 0 && values != NULL ? values->ints[code] : 0;
            if (c == 'd' || c == 'i')
                n = snprintf(dst, room, conv, v);
            else
                n = snprintf(dst, room, conv, (unsigned int)v);
        }
        // snprintf answers the uncut length, so len may pass cap. With cap 8, "tile%03d.rgb" and
        // the value 7, the buffer ends as "tile007" and 11 is returned.
        if (n > 0)
            len += n;
    }
    if (out != NULL)
        out[(size_t)len < cap ? (size_t)len : cap - 1] = '\0';
    return len;
}

} // namespace qvTileName

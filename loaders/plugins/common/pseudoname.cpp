#include "common/pseudoname.h"

#include <string.h>

#include <charconv>
#include <system_error>

namespace ztplugin {

const char *strrnchr(const char *s, size_t n, int c)
{
    const char *last = NULL;
    for (size_t i = 0; i < n && s[i] != '\0'; i++)
        if (s[i] == (char)c)
            last = s + i;
    return last;
}

namespace {

// The end of the number that starts at s, written as users write one: an
// optional sign, digits with an optional decimal point (at least one
// digit) and an optional exponent; s when none starts there. Hexadecimal,
// "inf", "nan" and blanks are not numbers here.
const char *numberEnd(const char *s, const char *end)
{
    auto digits = [end](const char *p) {
        while (p < end && *p >= '0' && *p <= '9')
            p++;
        return p;
    };
    const char *p = s;
    if (p < end && (*p == '+' || *p == '-'))
        p++;
    const char *const mantissa = p;
    p = digits(p);
    bool any = p > mantissa;
    if (p < end && *p == '.') {
        const char *const fraction = p + 1;
        p = digits(fraction);
        any = any || p > fraction;
    }
    if (!any)
        return s;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            q++;
        const char *const exponent = digits(q);
        if (exponent > q)
            p = exponent;
    }
    return p;
}

// The number [s, end) in the precision of T; false when T cannot hold it
// (beyond its largest value, or so small that it would read as zero).
template <typename T> bool readNumber(const char *s, const char *end, double &value)
{
    if (*s == '+')
        s++;
    T v;
    const std::from_chars_result r = std::from_chars(s, end, v);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    value = v;
    return true;
}

// The field [s, end) read whole: exactly `count` numbers separated by
// commas and nothing else, as floats or (precise) doubles.
bool readField(const char *s, const char *end, int count, bool precise, double *values)
{
    for (int i = 0; i < count; i++) {
        if (i > 0) {
            if (s == end || *s != ',')
                return false;
            s++;
        }
        const char *const stop = numberEnd(s, end);
        if (stop == s)
            return false;
        if (!(precise ? readNumber<double>(s, stop, values[i])
                      : readNumber<float>(s, stop, values[i])))
            return false;
        s = stop;
    }
    return s == end;
}

// Whether [s, end) ends in an extension a load can be named by: a '.'
// after the last '/', followed by letters, digits and '_' only, the rule
// of ztdLoadFile's extensionOf (support/dbutil/loadfile.cpp), which the
// parsers do without so that they build alone for the fuzzer.
bool hasExtension(const char *s, const char *end)
{
    const char *p = end;
    while (p > s && p[-1] != '.' && p[-1] != '/')
        p--;
    if (p == s || p[-1] != '.' || p == end)
        return false;
    for (const char *c = p; c < end; c++)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
              *c == '_'))
            return false;
    return true;
}

// The numbers read from the field between the '.' at d and the extension
// at e, and the base name before d.
bool readFrom(const char *name, const char *d, const char *e, int count, bool precise,
              double *values, std::string &base)
{
    if ((size_t)(d - name) > kMaxBaseName || !readField(d + 1, e, count, precise, values))
        return false;
    base.assign(name, (size_t)(d - name));
    return true;
}

} // namespace

bool parseNumbers(const char *name, int count, bool precise, double *values, std::string &base)
{
    if (name == NULL || (count != 1 && count != 3))
        return false;
    const size_t length = strlen(name);
    const char *e = strrnchr(name, length, '.');
    if (e == NULL)
        return false;
    // The '.' before the numbers: before the first comma of three.
    const char *before = e;
    if (count == 3) {
        const char *c2 = strrnchr(name, (size_t)(e - name), ',');
        const char *c1 = c2 ? strrnchr(name, (size_t)(c2 - name), ',') : NULL;
        if (c1 == NULL)
            return false;
        before = c1;
    }
    const char *const last = strrnchr(name, (size_t)(before - name), '.');
    if (last == NULL)
        return false;
    const char *d = last;
    if (d - name >= 2 && (d[-1] == '+' || d[-1] == '-') && d[-2] == '.') {
        // A first number written as a sign and a point: ".-.5".
        d -= 2;
    } else if (d != name && (d[-1] == '.' || (d[-1] >= '0' && d[-1] <= '9'))) {
        // A decimal point in the first number: step back to the '.' before
        // it (base.flt.12.5,0,0.rot).
        d = strrnchr(name, (size_t)(d - name), '.');
    }
    if (d != NULL && readFrom(name, d, e, count, precise, values, base))
        return true;
    // Where the first number has no point, the digit before the last '.'
    // ends the base name's extension (cell.dt0.2.scale): the field after
    // that '.', over a base name that still has an extension.
    return d != last && hasExtension(name, last) &&
           readFrom(name, last, e, count, precise, values, base);
}

bool stripExtension(const char *name, std::string &base)
{
    if (name == NULL)
        return false;
    const char *e = strrchr(name, '.');
    if (e == NULL || (size_t)(e - name) > kMaxBaseName)
        return false;
    base.assign(name, (size_t)(e - name));
    return true;
}

bool parseTimes(const char *name, float times[3])
{
    // The field is the name up to its extension.
    const char *e = name ? strrchr(name, '.') : NULL;
    double t[3];
    if (e == NULL || !readField(name, e, 3, false, t))
        return false;
    for (int i = 0; i < 3; i++)
        times[i] = (float)t[i];
    return true;
}

} // namespace ztplugin

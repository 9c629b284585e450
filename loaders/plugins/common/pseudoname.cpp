#include "common/pseudoname.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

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

bool finite(const double *values, int count)
{
    for (int i = 0; i < count; i++)
        if (!isfinite(values[i]))
            return false;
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
    const char *d = strrnchr(name, (size_t)(before - name), '.');
    if (d == NULL)
        return false;
    // A decimal point in the first number: step back to the '.' before it.
    if (d != name && (d[-1] == '.' || (d[-1] >= '0' && d[-1] <= '9'))) {
        d = strrnchr(name, (size_t)(d - name), '.');
        if (d == NULL)
            return false;
    }
    if ((size_t)(d - name) > kMaxBaseName)
        return false;
    if (count == 3) {
        int read;
        if (precise) {
            read = sscanf(d + 1, "%lf,%lf,%lf", &values[0], &values[1], &values[2]);
        } else {
            float f[3];
            read = sscanf(d + 1, "%f,%f,%f", &f[0], &f[1], &f[2]);
            for (int i = 0; i < 3; i++)
                values[i] = f[i];
        }
        if (read != 3)
            return false;
    } else {
        float f;
        if (precise ? sscanf(d + 1, "%lf", &values[0]) != 1 : sscanf(d + 1, "%f", &f) != 1)
            return false;
        if (!precise)
            values[0] = f;
    }
    if (!finite(values, count))
        return false;
    base.assign(name, (size_t)(d - name));
    return true;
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
    if (name == NULL || sscanf(name, "%f,%f,%f", &times[0], &times[1], &times[2]) != 3)
        return false;
    return isfinite(times[0]) && isfinite(times[1]) && isfinite(times[2]);
}

} // namespace ztplugin

// Settings read from the environment safely: a value that is not wholly a
// number in range is ignored with a warning naming the variable.
#ifndef QV_RUNTIME_ENVREAD_H
#define QV_RUNTIME_ENVREAD_H

// The integer value of environment variable `name` in [lo, hi] (base as
// strtoll takes it; 0: its prefix decides). false when unset or refused.
// The warning gives the range unless it is every long long.
bool qvEnvInteger(const char *name, int base, long long lo, long long hi, long long *value);
// The floating-point value of `name` (finite); false when unset or
// refused with a warning.
bool qvEnvReal(const char *name, double *value);

#endif

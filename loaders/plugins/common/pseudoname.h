// The file names of the pseudo-loaders: parameters written into the name
// before its extension, and the name of the file they wrap. These parse
// only; they touch nothing of the toolkit.
#ifndef ZT_PLUGINS_COMMON_PSEUDONAME_H
#define ZT_PLUGINS_COMMON_PSEUDONAME_H

#include <stddef.h>

#include <string>

namespace ztplugin {

// The longest name of a wrapped file (its buffer holds 4,096 bytes).
const size_t kMaxBaseName = 4095;

// The last c among the first n characters of s (fewer when s ends
// before), or NULL.
const char *strrnchr(const char *s, size_t n, int c);

// "base.a,b,c.ext" (count 3) or "base.a.ext" (count 1): the numbers,
// read as floats or doubles (precise), and the base name before them. The
// first number may carry a decimal point (base.flt.12.5,0,0.rot reads
// 12.5, 0, 0 over base.flt), or be a sign and a point (base.flt.-.5.scale
// reads -0.5): a digit, '.' or ".+"/".-" before the last '.' before the
// numbers is taken for part of the first number. Where that reading
// fails, the field after that last '.' is read when the text before it
// still ends in an extension (letters, digits and '_' after a '.' of its
// last path component): cell.dt0.2.scale reads 2 over cell.dt0, while
// tile7.0,0,0.trans is refused. The field between the base name and the
// extension is read whole: exactly `count` numbers, each an optional sign,
// decimal digits with an optional point and an optional exponent, that
// the precision holds (not beyond its largest value, not so small that it
// reads as zero), separated by commas, and nothing else. False for
// anything else, or when the base name is longer than kMaxBaseName.
bool parseNumbers(const char *name, int count, bool precise, double *values, std::string &base);

// The name without its last extension; false without a '.' or when what
// is left is longer than kMaxBaseName.
bool stripExtension(const char *name, std::string &base);

// Three times, floats, from the start of the name: the field before the
// extension read whole, as parseNumbers reads its field. False without an
// extension.
bool parseTimes(const char *name, float times[3]);

} // namespace ztplugin

#endif

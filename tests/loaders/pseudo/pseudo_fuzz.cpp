// Fuzz target of the pseudo-loaders' file-name parsers: any bytes are a
// file name, read as each entry reads it; in place of loading the base
// file, what the parse gives is checked against the name: the base is the
// name's own beginning, within its length bound, the numbers finite and
// those the name spells. Built by scripts/fuzz.sh with ZT_FUZZ_MAIN it is
// the libFuzzer entry; the tests run it over their damaged names. A name
// of plain numbers after the extension of the file it wraps must parse.
#include "loaders/pseudo/pseudo.h"

#include "common/pseudoname.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

namespace pseudotest {

namespace {

void check(bool ok, const char *what, const std::string &name)
{
    if (!ok) {
        fprintf(stderr, "pseudo-loader name parse: %s for \"%s\"\n", what, name.c_str());
        abort();
    }
}

// The field from `at` to the name's last '.', which a successful parse
// read whole: only what numbers are written with, and `commas` commas.
std::string wholeField(const std::string &name, size_t at, int commas)
{
    const size_t e = name.rfind('.');
    check(e != std::string::npos && e >= at, "no extension after the field", name);
    const std::string field = name.substr(at, e - at);
    check(field.find_first_not_of("0123456789+-.eE,") == std::string::npos &&
              std::count(field.begin(), field.end(), ',') == commas,
          "field not read whole", name);
    return field;
}

// A successful parse: the base is a prefix of the name, followed by '.',
// the field after it holds the numbers and nothing else, and the numbers
// are finite and read again from it.
void checkNumbers(const std::string &name, int count, bool precise)
{
    double v[3] = {0, 0, 0};
    std::string base;
    if (!ztplugin::parseNumbers(name.c_str(), count, precise, v, base))
        return;
    check(base.size() <= ztplugin::kMaxBaseName, "base too long", name);
    check(name.compare(0, base.size(), base) == 0 && name[base.size()] == '.',
          "base is not the name's beginning", name);
    for (int i = 0; i < count; i++)
        check(isfinite(v[i]), "number not finite", name);
    const std::string field = wholeField(name, base.size() + 1, count - 1);
    double again[3];
    float f[3];
    const char *at = field.c_str();
    int read;
    if (precise) {
        read = count == 3 ? sscanf(at, "%lf,%lf,%lf", &again[0], &again[1], &again[2])
                          : sscanf(at, "%lf", &again[0]);
    } else {
        read = count == 3 ? sscanf(at, "%f,%f,%f", &f[0], &f[1], &f[2]) : sscanf(at, "%f", &f[0]);
        for (int i = 0; i < read; i++)
            again[i] = f[i];
    }
    check(read == count, "numbers not in the field", name);
    for (int i = 0; i < count; i++)
        check(again[i] == v[i], "numbers differ from the name's", name);
}

// Whether the text ends in an extension a load can be named by: a '.'
// after its last '/', followed by letters, digits and '_' only.
bool endsInExtension(const std::string &text)
{
    const size_t dot = text.rfind('.');
    const size_t slash = text.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || slash < dot) &&
           dot + 1 < text.size() &&
           text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_",
                                  dot + 1) == std::string::npos;
}

// Whether the field is `count` plain numbers a float holds, separated by
// commas: an optional sign and one to six digits, the first without a
// point, the others with an optional point and one to six digits.
bool plainNumbers(const std::string &field, int count)
{
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        if (i > 0 && (at >= field.size() || field[at++] != ','))
            return false;
        if (at < field.size() && (field[at] == '+' || field[at] == '-'))
            at++;
        for (int part = 0; part < (i == 0 ? 1 : 2); part++) {
            if (part == 1) {
                if (at >= field.size() || field[at] != '.')
                    break;
                at++;
            }
            const size_t digits = field.find_first_not_of("0123456789", at);
            const size_t n = (digits == std::string::npos ? field.size() : digits) - at;
            if (n < 1 || n > 6)
                return false;
            at += n;
        }
    }
    return at == field.size();
}

// A name whose field after the last '.' before the numbers is plain
// numbers, over a text that ends in an extension, parses (to whichever
// base the reading finds): a digit that ends the extension is never
// taken for part of the first number when that reading fails.
void checkReadable(const std::string &name, int count)
{
    const size_t e = name.rfind('.');
    if (e == std::string::npos)
        return;
    size_t before = e;
    if (count == 3) {
        const size_t c2 = e == 0 ? std::string::npos : name.rfind(',', e - 1);
        const size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos
                                                              : name.rfind(',', c2 - 1);
        if (c1 == std::string::npos)
            return;
        before = c1;
    }
    const size_t last = before == 0 ? std::string::npos : name.rfind('.', before - 1);
    if (last == std::string::npos || last > ztplugin::kMaxBaseName ||
        !endsInExtension(name.substr(0, last)) ||
        !plainNumbers(name.substr(last + 1, e - last - 1), count))
        return;
    double v[3];
    std::string base;
    for (bool precise : {false, true})
        check(ztplugin::parseNumbers(name.c_str(), count, precise, v, base),
              "plain numbers over an extension not read", name);
}

} // namespace

int nameFuzzOne(const uint8_t *data, size_t size)
{
    // A C string: the bytes up to the first NUL.
    const std::string name((const char *)data, strnlen((const char *)data, size));
    for (int count : {1, 3}) {
        for (bool precise : {false, true})
            checkNumbers(name, count, precise);
        checkReadable(name, count);
    }
    std::string base;
    if (ztplugin::stripExtension(name.c_str(), base))
        check(base.size() <= ztplugin::kMaxBaseName && name.compare(0, base.size(), base) == 0 &&
                  name[base.size()] == '.' && name.find('.', base.size() + 1) == std::string::npos,
              "extension", name);
    float t[3];
    if (ztplugin::parseTimes(name.c_str(), t)) {
        check(isfinite(t[0]) && isfinite(t[1]) && isfinite(t[2]), "times not finite", name);
        wholeField(name, 0, 2);
    }
    const char *c = ztplugin::strrnchr(name.c_str(), name.size() / 2, '.');
    check(c == NULL || (*c == '.' && (size_t)(c - name.c_str()) < name.size() / 2), "strrnchr",
          name);
    return 0;
}

} // namespace pseudotest

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return pseudotest::nameFuzzOne(data, size);
}
#endif

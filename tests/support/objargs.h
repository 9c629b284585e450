// Tables of the object arguments of flat functions: each row calls one
// function with a stranger (an object of another class, or memory that
// holds none) where an object belongs, and the checks that every stranger
// is refused with the class warning and the failure answer, changing
// nothing, and that the table leaves out no object argument the public
// headers declare.
#ifndef ZT_TESTS_SUPPORT_OBJARGS_H
#define ZT_TESTS_SUPPORT_OBJARGS_H

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zttest {

// One object argument: the function, where the argument stands (0 is the
// first), the class it takes, and the call with x there, answering whether
// the answer is the function's failure value (true for a function without
// one).
struct ObjectArg {
    std::string function;
    int position;
    std::string cls;
    std::function<bool(void *x)> refuses;
};

// What the calls could change, as named values.
typedef std::vector<std::pair<std::string, intptr_t>> Snapshot;

// Each row called with each of `strangers` that is no object of the row's
// class (plain memory, not an object, is always one): exactly the warning
// "<function>() <x> is a <class of x>, not a <class>*." (or "... is not a
// <class>*."), the failure answer and an unchanged state().
void expectStrangersRefused(const std::vector<ObjectArg> &rows,
                            const std::vector<void *> &strangers,
                            const std::function<Snapshot()> &state);

// Every parameter from position `from` on (past the first by default) of
// the functions `library` exports that points at one object of a class is
// a row of `rows`; every other pointer to a type named zt... is one of
// `plainTypes`; and every row's argument is one the headers declare (but
// for `extraRows`, arguments the scan does not see as objects, such as
// arrays of them).
void expectEveryObjectArgListed(const std::vector<ObjectArg> &rows, const std::string &library,
                                const std::string &includeDir,
                                const std::set<std::string> &plainTypes,
                                const std::set<std::string> &extraRows = {}, int from = 1);

} // namespace zttest

// A row whose function answers `failed` when it refuses, and a row of a
// function without an answer; x stands for the argument under test.
#define ZT_OBJECT_ARG(fn, pos, cls, failed)                                 \
    zttest::ObjectArg{#fn, pos, #cls, [&](void *x) { return (bool)(failed); }}
#define ZT_OBJECT_ARG_VOID(fn, pos, cls, call)                              \
    zttest::ObjectArg{#fn, pos, #cls, [&](void *x) { return (call), true; }}

#endif

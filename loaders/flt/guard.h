// What the loader's entries share so that no exception leaves them: the
// entry's work runs in fltGuarded, and an exception ends it with the
// entry's undoing of what it left half done, a warning, and the answer of
// a failure.
#ifndef ZTFLT_GUARD_H
#define ZTFLT_GUARD_H

#include <ztNotify.h>

#include <new>

// work()'s answer; after an exception, undo() (which throws nothing), the
// Warning "  out of memory <doing> <name>, <outcome>." (resource class)
// when memory ran out, else "  error <doing> <name>, <outcome>." (assert
// class), and `failed`.
template <class R, class Work, class Undo>
R fltGuarded(const char *doing, const char *name, const char *outcome, R failed, Work work,
             Undo undo) noexcept
{
    const char *what = name != NULL ? name : "";
    try {
        return work();
    } catch (const std::bad_alloc &) {
        undo();
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  out of memory %s %s, %s.", doing, what, outcome);
    } catch (...) {
        undo();
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  error %s %s, %s.", doing, what, outcome);
    }
    return failed;
}

#endif

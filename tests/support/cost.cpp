/*
 * Measures a function's work as differences between running totals: allocation counters fed by the
 * allocator, the kernel's count of bytes read and the runtime's list counter. workOf takes the
 * totals, raises measuring, runs the function, lowers measuring and subtracts. Allocations reach
 * the counters through sanitizer hooks under AddressSanitizer, otherwise through replacements of
 * malloc, calloc and realloc that forward to glibc. WorkLimit holds such measures against one
 * limit.
 */
#include "support/cost.h"

#include <ztSList.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define ZT_COST_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_COST_SANITIZER_HOOKS 1
#endif
#endif

#ifdef ZT_COST_SANITIZER_HOOKS
// The sanitizer's interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void *, size_t), void (*freeHook)(const volatile void *));
#endif

namespace {

// Allocations counted while a measure runs (measures may nest).
std::atomic<int> measuring{0};
// These totals are not reset between measures, so an inner measure leaves the differences of an
// outer one intact.
std::atomic<long long> allocations{0}, allocated{0};

// Runs inside the allocator, so it must not allocate: with measuring raised, that would call it
// again without end.
inline void counted(size_t n)
{
    if (measuring.load(std::memory_order_relaxed) > 0) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        allocated.fetch_add((long long)n, std::memory_order_relaxed);
    }
}

#ifdef ZT_COST_SANITIZER_HOOKS
// The sanitizer's allocator tells its hooks of every allocation.
void mallocHook(const volatile void *, size_t n) { counted(n); }
void freeHook(const volatile void *) {}
#endif

void startCounting()
{
#ifdef ZT_COST_SANITIZER_HOOKS
    // The local static installs the hooks on the first call only, however many measures follow.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;
    (void)installed;
#endif
}

} // namespace

#ifndef ZT_COST_SANITIZER_HOOKS
// Without a sanitizer the program's own malloc, calloc and realloc come
// first in symbol lookup, for the libraries too, and hand on to the C
// library's.
extern "C" {
// glibc's own entry points; calling malloc from the replacement below would recurse.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

void *malloc(size_t n)
{
    counted(n);
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    counted(n * size);
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    // The whole new size counts, not the growth: taking a block from 100 to 150 bytes adds 150.
    counted(n);
    return __libc_realloc(p, n);
}
}
#endif

zttest::Work zttest::Work::times(long long k) const
{
    Work w;
    w.allocations = allocations * k;
    w.allocated = allocated * k;
    w.bytesRead = bytesRead * k;
    w.listWork = listWork * k;
    return w;
}

bool zttest::Work::within(const Work &limit) const
{
    return allocated <= limit.allocated && bytesRead <= limit.bytesRead &&
           listWork <= limit.listWork;
}

std::ostream &zttest::operator<<(std::ostream &out, const Work &w)
{
    return out << w.allocations << " allocations of " << w.allocated << " bytes, "
               << w.bytesRead << " bytes read, " << w.listWork << " list entries";
}

unsigned long long zttest::listWork()
{
    __atomic_store_n(&_ztListWorkCounted, 1, __ATOMIC_RELAXED);
    return __atomic_load_n(&_ztListWork, __ATOMIC_RELAXED);
}

zttest::Work zttest::workOf(const std::function<void()> &fn)
{
    startCounting();
    const long long calls = allocations.load(), bytes = allocated.load(), read = bytesRead();
    const unsigned long long entries = zttest::listWork();
    // Raised after the first readings and lowered before the last, because reading /proc/self/io
    // through a stream can allocate too.
    measuring++;
    fn();
    measuring--;
    Work w;
    w.allocations = allocations.load() - calls;
    w.allocated = allocated.load() - bytes;
    w.bytesRead = bytesRead() - read;
    w.listWork = (long long)(zttest::listWork() - entries);
    return w;
}

bool zttest::WorkLimit::check(const std::string &what, const std::function<void()> &fn)
{
    const Work work = workOf(fn);
    if (work.within(limit_))
        return true;
    if (firstOver_.empty()) {
        std::ostringstream out;
        out << what << ": " << work << "; " << name_ << ": " << limit_;
        firstOver_ = out.str();
    }
    return false;
}

// Each line of /proc/self/io is a key and a number, and extraction splits at white space, so the
// key keeps its colon: "rchar: 4096" gives 4096. Without a readable file the answer is -1, and the
// two readings in workOf then cancel to 0.
long long zttest::bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

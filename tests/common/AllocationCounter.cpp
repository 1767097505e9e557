/*
 * Replaces the C library's allocation entry points and pthread's mutex and read-write lock calls
 * with versions that raise per-thread counters and then forward to the C library's own;
 * CountAllocations reads those counters. Opening a scope raises the thread's depth and records
 * where both counters stand, and Count and Locks give the difference since then. Counting happens
 * only while the depth is above zero, so nested scopes share one running count and each reads its
 * own difference. Under a sanitizer, or without glibc, the replacements are not compiled and
 * Available reports false.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own allocator and interceptors, so no replacement is built under them.
#define CORVANE_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(CORVANE_COUNT_ALLOCATIONS) && defined(__GLIBC__)
// The replacements forward to the __libc_* entry points declared below, which glibc provides.
#define CORVANE_COUNT_ALLOCATIONS 1
#endif
#if !defined(CORVANE_COUNT_ALLOCATIONS)
#define CORVANE_COUNT_ALLOCATIONS 0
#endif

namespace {
// Open scopes on this thread; counting happens only while this is above zero.
thread_local int t_depth = 0;
// Running totals that are never reset; a scope reads its difference from the value at its start.
thread_local long t_count = 0;
thread_local long t_locks = 0;

inline void Note()
{
    if (t_depth > 0)
        ++t_count;
}

inline void NoteLock()
{
    if (t_depth > 0)
        ++t_locks;
}

// The C library's own, found once (dlsym takes no pthread lock of its own).
template <class F> F Next(std::atomic<F>& cached, const char* name)
{
    // Acquire pairs with the release store below; two threads that race here both look the symbol
    // up, and each stores what dlsym found.
    F f = cached.load(std::memory_order_acquire);
    if (!f) {
        // RTLD_NEXT finds the next definition after this one, so the call goes on to the C library
        // instead of coming back here.
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cached.store(f, std::memory_order_release);
    }
    return f;
}
} // namespace

#if CORVANE_COUNT_ALLOCATIONS
extern "C" {
// glibc's own allocator entry points, reached directly without dlsym.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size)
{
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    Note();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    Note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    Note();
    // aligned_alloc goes to the same aligned allocator as memalign.
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, size_t alignment, size_t size)
{
    Note();
    *p = __libc_memalign(alignment, size);
    // A zero-size request reports success even with a null result; any other null result is
    // reported as out of memory.
    return *p || size == 0 ? 0 : ENOMEM;
}
// A free is as much the allocator's as a malloc (it may take the same lock); freeing nothing
// is not.
void free(void* p)
{
    if (p)
        Note();
    __libc_free(p);
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwCall = int (*)(pthread_rwlock_t*);
int pthread_mutex_lock(pthread_mutex_t* m)
{
    // One cached pointer per wrapper, filled on the first call that reaches it.
    static std::atomic<MutexCall> next;
    NoteLock();
    // Counted before forwarding, so a trylock that fails still counts as tried.
    return Next(next, "pthread_mutex_lock")(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m)
{
    static std::atomic<MutexCall> next;
    NoteLock();
    return Next(next, "pthread_mutex_trylock")(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t)
{
    using Call = int (*)(pthread_mutex_t*, const struct timespec*);
    static std::atomic<Call> next;
    NoteLock();
    return Next(next, "pthread_mutex_timedlock")(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    static std::atomic<RwCall> next;
    NoteLock();
    return Next(next, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    static std::atomic<RwCall> next;
    NoteLock();
    return Next(next, "pthread_rwlock_wrlock")(l);
}
}
#endif

namespace zarn::audio::test {

CountAllocations::CountAllocations()
    : start_(t_count)
    , lockStart_(t_locks)
{
    // Raised only after both starting points are read; nested scopes each raise it, so counting
    // stops only when the outermost one closes.
    ++t_depth;
}

CountAllocations::~CountAllocations()
{
    --t_depth;
}

long CountAllocations::Count() const
{
    // Includes whatever inner scopes counted, as all scopes on a thread share one counter.
    return t_count - start_;
}

long CountAllocations::Locks() const
{
    return t_locks - lockStart_;
}

bool CountAllocations::Available()
{
    // False under sanitizers or without glibc, where the replacements are not compiled.
    return CORVANE_COUNT_ALLOCATIONS != 0;
}

} // namespace zarn::audio::test

#pragma once

// Counts heap allocations and frees, and mutex locks taken or tried, by the calling thread while
// a scope is open, to check that render-thread code allocates and frees nothing and takes no
// lock. It replaces malloc, free and friends and pthread's mutex and read-write lock calls of
// the test program (forwarding to the C library's own), which the sanitizers' allocators and
// interceptors do not allow: there Available() is false and the tests that need it skip.
// Locks the C library takes inside itself (its allocator's) are not seen, nor Qt's own mutexes
// (futexes).
namespace zarn::audio::test {

class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // Allocations and frees (of anything but a null pointer) by this thread since the scope
    // opened.
    long Count() const;
    // Mutex and read-write locks this thread took or tried since the scope opened.
    long Locks() const;

    static bool Available();

private:
    long start_;
    long lockStart_;
};

} // namespace zarn::audio::test

// A counting replacement of the global allocator for benchmark programs that report heap
// allocations per frame. Include it in exactly one file of a program (each bench_*.cpp is a
// whole program): it defines the global operator new and delete.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
/// every operator new of the process so far
inline std::atomic<long> g_allocations{0};
}  // namespace bench

// The replacement takes its memory from malloc, so free is the matching release; GCC cannot see
// that through the inlined replacement and warns, hence the pragma.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

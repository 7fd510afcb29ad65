// Test-only replacement of the global allocator: the allocation numbered by
// WORD_CHAIN_FAIL_ALLOC (counting from 1) throws std::bad_alloc, as a real
// shortage would, so the out-of-memory path runs on demand.

#include <cstdlib>
#include <new>

namespace {
unsigned long allocations = 0;

unsigned long failing_allocation()
{
    static const unsigned long n = [] {
        const char *s = std::getenv("WORD_CHAIN_FAIL_ALLOC");
        return s ? std::strtoul(s, nullptr, 10) : 0UL;
    }();
    return n;
}
} // namespace

void *operator new(std::size_t size)
{
    if (++allocations == failing_allocation())
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Paired with malloc above, so a sanitizer sees matching calls.
void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

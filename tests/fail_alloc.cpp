// Test-only replacement of the global allocator: the allocation numbered by
// WORD_CHAIN_FAIL_ALLOC (counting from 1) fails as malloc failing would, and the rest
// of operator new's contract follows: the installed new-handler is called, and
// std::bad_alloc is thrown only when there is none.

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
    bool fail = ++allocations == failing_allocation();
    for (;;) {
        if (void *p = fail ? nullptr : std::malloc(size ? size : 1))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
        fail = false; // the handler returned, so it made memory available: try again
    }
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

// Test-only replacement of the global allocator: the allocation numbered by
// WORD_CHAIN_FAIL_ALLOC (counting from 1) fails as malloc failing would, and the rest
// of operator new's contract follows: the installed new-handler is called. With no
// handler, the process aborts, as it does in the worst real shortage: the bad_alloc
// operator new would throw needs memory of its own, which the runtime takes from a
// pool reserved at start-up, and a shortage there too (a dynamically linked build
// under a data limit of about 200-256 KiB) makes the throw abort. So a program that
// catches bad_alloc instead of installing a handler fails here, as it can there.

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
            std::abort();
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

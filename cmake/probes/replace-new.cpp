// Whether the global operator new can be replaced in this link: some sanitizer
// runtimes define it themselves.
#include <cstdio>
#include <cstdlib>
#include <new>

void *operator new(std::size_t size) { return std::malloc(size ? size : 1); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

int main()
{
    delete new int(0);
    std::puts("x");
}

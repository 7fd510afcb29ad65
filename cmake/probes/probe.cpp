// Prints as the build's programs do, and throws, so that its link takes in the C++
// runtime and the unwinder, and a run shows that both work; without the streams,
// which only make it slower to compile.
#include <cstdio>

int main(int argc, char **)
{
    try {
        if (argc > 0)
            throw argc;
    } catch (int) {
        std::puts("x");
    }
}

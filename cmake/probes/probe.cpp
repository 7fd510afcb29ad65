// Allocates through the C++ runtime and prints, as the program does, so that its link
// takes that runtime in; it needs neither exceptions nor RTTI, so it builds with any
// flags the program builds with, and no header that is slow to compile.
#include <cstdio>
#include <new>

int main(int argc, char **)
{
    std::set_new_handler(nullptr);
    char *line = new char[static_cast<std::size_t>(argc > 0 ? 2 : 3)];
    line[0] = 'x';
    line[1] = '\0';
    std::puts(line);
    delete[] line;
}

// Allocates and prints through the C++ runtime, as the program does, so that its link
// takes that runtime in; it needs neither exceptions nor RTTI, so it builds with any
// flags the program builds with, and without the streams, which are slow to compile.
#include <cstdio>
#include <new>
#include <string>

int main(int argc, char **)
{
    std::set_new_handler(nullptr);
    std::string *line = new std::string(static_cast<std::size_t>(argc > 0 ? 1 : 2), 'x');
    std::puts(line->c_str());
    delete line;
}

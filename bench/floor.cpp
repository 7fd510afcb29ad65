// The C++ floor bench/startup.sh measures word-chain against: the shortest C++ program
// that prints the same line with the streams, built and linked as word-chain is.
#include <iostream>

int main()
{
    std::cout << WORD_CHAIN_LINE << std::endl;
}

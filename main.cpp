// word-chain: links four words into a chain by hand and prints them by following the links.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include <unistd.h>

using namespace std;

class Word {
public:
    string text;
    Word *next = nullptr; // not owning; null marks the last node

    explicit Word(string _s)
    {
        text = _s;
        next = nullptr;
    }
};

int main()
{
    // A handler, not a catch: a handler needs no memory, but a thrown bad_alloc does.
    // The runtime takes it from a pool reserved at start-up when malloc fails, and
    // where even that pool could not be reserved, the throw aborts. Nothing has
    // reached stdout yet, so exiting here loses no output.
    set_new_handler([] {
        fputs("word-chain: out of memory\n", stderr); // unbuffered: allocates nothing
        exit(1);
    });

    Word *one = new Word("one");
    Word *two = new Word("two");
    Word *three = new Word("three");
    Word *four = new Word("four");

    one->next = two;
    two->next = three;
    three->next = four;

    // Every word is reached from the head, so a wrong link shows in the output.
    // errno is cleared first so that a failure which sets none shows no stale reason.
    errno = 0;
    cout << one->text << ", ";
    cout << one->next->text << ", ";
    cout << one->next->next->text << ", ";
    cout << one->next->next->next->text << endl;

    // Flushed here too, so a failed write is caught however the line ended. Some file
    // systems (NFS, FUSE) refuse the line only at close, which exit would ignore; the
    // descriptor is closed, not the FILE, as exit flushes stdout again (emptily).
    if (!cout.flush() || close(STDOUT_FILENO) != 0) {
        if (errno != 0)
            fprintf(stderr, "word-chain: write error: %s\n", strerror(errno));
        else
            fputs("word-chain: write error\n", stderr);
        return 1;
    }

    // The nodes are left for the end of the process to reclaim.
    return 0;
}

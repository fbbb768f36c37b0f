// The one program, kvxasm: command-line entry.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvxasm -a FILE.ASM\n");
        return 1;
    }
    return 1;
}

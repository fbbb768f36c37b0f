// Runs one program and writes its peak resident size in KB to a file. A child started by the
// benchmark scripts' interpreter would be charged the interpreter's own pages, copied at the
// fork, so the scripts start the programs they measure through this small launcher instead.
//   peak_memory OUTPUT-FILE PROGRAM [ARGUMENT ...]
// The exit status is the program's (128 + the signal when a signal ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory OUTPUT-FILE PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("peak_memory: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("peak_memory: wait");
            return 2;
        }
    }
    if (std::FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

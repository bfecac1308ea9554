/* Runs a command with its output discarded and its errors in a file, and prints "ms MB": the
   processor time (user + system) of that process to the microsecond, and its peak resident set.
   /usr/bin/time reports hundredths of a second, too coarse for runs of a few hundred milliseconds.
   A small C parent matters: a child's peak counts what it held before exec, which for a child of an
   interpreter would be the interpreter itself. Exits 1 when the command fails.
     rusage errors-file command [arguments...] */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: rusage errors-file command [arguments...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        const int sink = open("/dev/null", O_WRONLY);
        const int errors = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (sink < 0 || errors < 0 || dup2(sink, 1) < 0 || dup2(errors, 2) < 0) _exit(127);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) return 1;
    const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    printf("%.1f %.1f\n", ms, usage.ru_maxrss / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

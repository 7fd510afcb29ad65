/* spawn BLOCKS TURNS PROGRAM [ARG...] [-- PROGRAM [ARG...]]...: starts each program
   (named by its full path) with posix_spawn, in an empty environment, with standard
   output on /dev/null, and times it from the spawn to its reaping. Each block has
   TURNS turns; a turn starts every program once, beginning one further along the
   list each turn, so that none always follows the same one. After a short warm-up,
   prints one line a block: the mean microseconds a run of each program, in the
   order given. Exits 2, saying why, if a program can't be started or fails. A
   benchmark's driver for bench/startup.sh: a shell's own fork and exec cost more
   than the programs it measures. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char *empty_env[] = {NULL};

static void die(const char *what, const char *why) {
    fprintf(stderr, "spawn: %s: %s\n", what, why);
    exit(2);
}

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static double run(char **cmd) {
    pid_t pid;
    int status, err;
    double start = now_us();
    err = posix_spawn(&pid, cmd[0], NULL, NULL, cmd, empty_env);
    if (err != 0)
        die(cmd[0], strerror(err));
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            die(cmd[0], strerror(errno));
    double end = now_us();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(cmd[0], "failed");
    return end - start;
}

int main(int argc, char **argv) {
    if (argc < 4)
        die("usage", "spawn BLOCKS TURNS PROGRAM [ARG...] [-- PROGRAM [ARG...]]...");
    long blocks = strtol(argv[1], NULL, 10), turns = strtol(argv[2], NULL, 10);
    if (blocks < 1 || turns < 1)
        die("usage", "BLOCKS and TURNS are counts");
    char ***cmds = calloc((size_t)argc, sizeof *cmds);
    double *us = calloc((size_t)argc, sizeof *us);
    if (!cmds || !us)
        die("memory", strerror(errno));
    int n = 0;
    cmds[n++] = &argv[3];
    for (int i = 3; i < argc; i++)
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            if (i + 1 == argc)
                die("usage", "no program after --");
            cmds[n++] = &argv[i + 1];
        }

    /* The programs inherit /dev/null as standard output; the results go to the
       driver's own, kept on a descriptor they don't inherit. */
    int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out < 0 || null < 0 || dup2(null, 1) < 0)
        die("/dev/null", strerror(errno));
    FILE *results = fdopen(out, "w");
    if (!results)
        die("output", strerror(errno));

    /* Warm-up: the page cache, the CPU's frequency. */
    for (int t = 0; t < 10; t++)
        for (int i = 0; i < n; i++)
            run(cmds[i]);
    for (long b = 0; b < blocks; b++) {
        for (int i = 0; i < n; i++)
            us[i] = 0;
        for (long t = 0; t < turns; t++)
            for (int k = 0; k < n; k++) {
                int i = (int)((t + k) % n);
                us[i] += run(cmds[i]);
            }
        for (int i = 0; i < n; i++)
            fprintf(results, "%s%.2f", i ? " " : "", us[i] / (double)turns);
        fputc('\n', results);
    }
    return fclose(results) == 0 ? 0 : 2;
}

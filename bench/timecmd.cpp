// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-time: runs one command and prints what it cost, on one line:
//
//   <wall seconds> <user seconds> <system seconds> <peak resident KiB> <exit status>
//
//   carvex-bench-time LOG -- COMMAND [ARGS...]
//
// The command's standard output and error are appended to LOG. Wall time runs from just before
// the command is spawned to just after it has been reaped; user, system and peak resident
// memory are the kernel's account of the command alone (wait4). A command killed by a signal
// reports status 128 + the signal's number.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

double seconds(const timespec &t) { return double(t.tv_sec) + double(t.tv_nsec) * 1e-9; }
double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "Usage: carvex-bench-time LOG -- COMMAND [ARGS...]\n");
        return 2;
    }
    const int log = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        std::fprintf(stderr, "carvex-bench-time: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);

    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[3], &actions, nullptr, argv + 3, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(log);
    if (spawned != 0) {
        std::fprintf(stderr, "carvex-bench-time: cannot run %s: %s\n", argv[3], std::strerror(spawned));
        return 2;
    }
    int status = 0;
    rusage usage{};
    pid_t waited;
    do
        waited = ::wait4(pid, &status, 0, &usage);
    while (waited < 0 && errno == EINTR);
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    if (waited != pid) {
        std::fprintf(stderr, "carvex-bench-time: lost the command: %s\n", std::strerror(errno));
        return 2;
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %.6f %.6f %ld %d\n", seconds(end) - seconds(start), seconds(usage.ru_utime),
                seconds(usage.ru_stime), usage.ru_maxrss, exitStatus);
    return 0;
}

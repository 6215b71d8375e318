/* Times one run of a program from exec to its end.
 *
 *   exec-time COMMAND [ARG...]
 *
 * Runs COMMAND with its output on /dev/null and prints "us=N status=S": the microseconds from
 * the fork to the reaping of the process, and its exit status (128+signal when killed). */
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: exec-time COMMAND [ARG...]\n");
        return 2;
    }
    const double start = now_us();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 1;
    const double elapsed = now_us() - start;
    printf("us=%.0f status=%d\n", elapsed,
           WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

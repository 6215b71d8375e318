/* The emulated board's measuring helper: everything that must happen inside the guest so that
 * the figures are in the guest's own time (QEMU runs it at a fixed instruction rate, and any
 * wait on the host would move that time by an unknown amount).
 *
 *   board-tool stamp               copies standard input to standard output, each line led by
 *                                  "@SECONDS " of CLOCK_MONOTONIC at the moment it was read
 *   board-tool touch FIFO          creates a touch panel through uinput (absolute axes like the
 *                                  board's virtio tablet) and runs the strokes asked for on FIFO
 *   board-tool spin                a busy loop at the lowest priority: keeps the guest from
 *                                  idling, so its clock follows instructions, never a jump to
 *                                  the next timer while it waits for the host
 *   board-tool idle PID QUIET_MS TIMEOUT_MS
 *                                  waits until PID has used no CPU for QUIET_MS and prints its
 *                                  CPU time (ns, all its threads'), how long it took, its page
 *                                  faults (those that read the disk, and the others) and the
 *                                  lowest free memory seen meanwhile (polled every 10 ms)
 *   board-tool cpu PID             PID's CPU time (ns, all its threads')
 *   board-tool flush-after WAIT_MS COMMAND...
 *                                  runs COMMAND and prints when the screen was flushed after it
 *                                  started, in ms from its end, for WAIT_MS after its end
 *   board-tool answer-after WAIT_MS COMMAND...
 *                                  runs COMMAND with its output in a pipe and prints, in ms from
 *                                  the moment before its exec, when its first line came (its
 *                                  answer), when it ended, and the screen's first flush after
 *                                  the exec (up to WAIT_MS after its end)
 *
 * Requests on the touch FIFO, one a line, each naming a FIFO for the answer first:
 *   REPLY stroke HZ HOLD POINT...  presses at the first point, moves through the others at HZ
 *                                  moves a second and releases at the last unless HOLD is 1;
 *                                  a POINT is X,Y (screen pixels) or X,Y/N (N moves evenly from
 *                                  the previous point to X,Y)
 *   REPLY release X,Y              lifts the finger held by a stroke with HOLD 1
 * The answer of a stroke: "moves=N median_us=.. max_us=.. last_us=.. unflushed=U", the time from
 * each move to the next flush of the virtio screen (the kernel's trace of its commands: the
 * moment the new picture goes out to the display), the last move's on its own, and how many
 * moves no flush followed.
 *
 * A screen without virtio commands (the 16-bit one, a Cirrus VGA) is flushed when its driver
 * copies the damaged part of X's buffer into the video memory: init puts a kprobe named
 * board_flush on that copy, and the flushes are its events. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kWidth = 800, kHeight = 480, kAxisMax = 32767 };
static const char kTracing[] = "/sys/kernel/tracing";
static const char kVirtioFlushEvent[] = "events/virtio_gpu/virtio_gpu_cmd_queue";
/* VIRTIO_GPU_CMD_RESOURCE_FLUSH */
static const char kVirtioFlushFilter[] = "type == 260";
static const char kProbeFlushEvent[] = "events/kprobes/board_flush";

/* The trace event that marks a flush, the filter it needs and the name it has in the trace. */
static const char* flush_event(const char** filter, const char** name) {
    char path[256];
    snprintf(path, sizeof path, "%s/%s", kTracing, kProbeFlushEvent);
    if (access(path, F_OK) == 0) {
        *filter = NULL;
        *name = ": board_flush:";
        return kProbeFlushEvent;
    }
    *filter = kVirtioFlushFilter;
    *name = ": virtio_gpu_cmd_queue:";
    return kVirtioFlushEvent;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void die(const char* what) {
    fprintf(stderr, "board-tool: %s: %s\n", what, strerror(errno));
    exit(1);
}

static int stamp(void) {
    static char buffer[65536];
    size_t held = 0;
    for (;;) {
        ssize_t got = read(0, buffer + held, sizeof buffer - held);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        long long t = now_ns();
        held += (size_t)got;
        size_t start = 0;
        for (size_t i = 0; i < held; ++i) {
            if (buffer[i] != '\n') continue;
            dprintf(1, "@%lld.%06lld %.*s\n", t / 1000000000LL, t % 1000000000LL / 1000,
                    (int)(i - start), buffer + start);
            start = i + 1;
        }
        /* A line too long for the buffer goes out in pieces, each stamped. */
        if (start == 0 && held == sizeof buffer) {
            dprintf(1, "@%lld.%06lld %.*s\n", t / 1000000000LL, t % 1000000000LL / 1000, (int)held,
                    buffer);
            start = held;
        }
        memmove(buffer, buffer + start, held - start);
        held -= start;
    }
    if (held) {
        long long t = now_ns();
        dprintf(1, "@%lld.%06lld %.*s\n", t / 1000000000LL, t % 1000000000LL / 1000, (int)held,
                buffer);
    }
    return 0;
}

static _Noreturn void spin(void) {
    struct sched_param param = {0};
    if (sched_setscheduler(0, SCHED_IDLE, &param) != 0) die("SCHED_IDLE");
    for (volatile unsigned long n = 0;; ++n) {
    }
}

/* PID's CPU time in ns: every thread's, those that have ended included (the toolkit starts
 * threads of its own, e.g. to read the font configuration while the window is built). */
static long long cpu_ns(int pid) {
    clockid_t clock;
    struct timespec t;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* PID's page faults from /proc/PID/stat (its tenth and twelfth fields): those that did not read
 * from the disk (minor) and those that did (major); -1 each when unknown. */
static void page_faults(int pid, long* minor, long* major) {
    *minor = *major = -1;
    char path[64], text[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return;
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    char* after_name = strrchr(text, ')');
    if (after_name &&
        sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %ld %*u %ld", minor, major) != 2)
        *minor = *major = -1;
}

/* The kernel's free memory in kB (MemFree), -1 if unknown. */
static long free_kb(void) {
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return -1;
    char line[128];
    long kb = -1;
    while (kb < 0 && fgets(line, sizeof line, f)) sscanf(line, "MemFree: %ld", &kb);
    fclose(f);
    return kb;
}

static void sleep_ms(int ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static int idle(int pid, int quiet_ms, int timeout_ms) {
    long long began = now_ns(), last = cpu_ns(pid), since = began;
    long lowest_free = free_kb();
    for (;;) {
        sleep_ms(10);
        long long t = now_ns(), ns = cpu_ns(pid);
        long free = free_kb();
        if (free >= 0 && (lowest_free < 0 || free < lowest_free)) lowest_free = free;
        if (ns < 0) {
            printf("gone\n");
            return 1;
        }
        if (ns != last) {
            last = ns;
            since = t;
        } else if (t - since >= quiet_ms * 1000000LL) {
            long minor, major;
            page_faults(pid, &minor, &major);
            printf(
                "cpu_ns=%lld idle_after_ms=%.1f major_faults=%ld minor_faults=%ld "
                "lowest_free_kb=%ld\n",
                ns, (since - began) / 1e6, major, minor, lowest_free);
            return 0;
        }
        if (t - began >= timeout_ms * 1000000LL) {
            printf("cpu_ns=%lld timeout\n", ns);
            return 1;
        }
    }
}

/* ---- the touch panel ------------------------------------------------------------------- */

static int panel = -1;

static void emit(int type, int code, int value) {
    struct input_event e;
    memset(&e, 0, sizeof e);
    e.type = (unsigned short)type;
    e.code = (unsigned short)code;
    e.value = value;
    if (write(panel, &e, sizeof e) != (ssize_t)sizeof e) die("uinput write");
}

static void position(double x, double y) {
    emit(EV_ABS, ABS_X, (int)((x + 0.5) * (kAxisMax + 1) / kWidth));
    emit(EV_ABS, ABS_Y, (int)((y + 0.5) * (kAxisMax + 1) / kHeight));
}

static void create_panel(void) {
    panel = open("/dev/uinput", O_WRONLY);
    if (panel < 0) die("/dev/uinput");
    ioctl(panel, UI_SET_EVBIT, EV_KEY);
    ioctl(panel, UI_SET_KEYBIT, BTN_LEFT);
    ioctl(panel, UI_SET_KEYBIT, BTN_RIGHT);
    ioctl(panel, UI_SET_KEYBIT, BTN_MIDDLE);
    ioctl(panel, UI_SET_EVBIT, EV_ABS);
    for (int axis = ABS_X; axis <= ABS_Y; ++axis) {
        struct uinput_abs_setup abs;
        memset(&abs, 0, sizeof abs);
        abs.code = (unsigned short)axis;
        abs.absinfo.maximum = kAxisMax;
        if (ioctl(panel, UI_ABS_SETUP, &abs) != 0) die("UI_ABS_SETUP");
    }
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    setup.id.vendor = 0x1af4;
    setup.id.product = 0x7c01;
    snprintf(setup.name, sizeof setup.name, "board touch panel");
    if (ioctl(panel, UI_DEV_SETUP, &setup) != 0 || ioctl(panel, UI_DEV_CREATE) != 0)
        die("UI_DEV_CREATE");
}

static void tracing_write(const char* file, const char* text) {
    char path[256];
    snprintf(path, sizeof path, "%s/%s", kTracing, file);
    int fd = open(path, O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    if (write(fd, text, strlen(text)) < 0) {
    }
    close(fd);
}

static void trace_flushes(int on) {
    if (on) {
        char file[256];
        const char *filter, *name;
        const char* event = flush_event(&filter, &name);
        tracing_write("tracing_on", "0");
        tracing_write("trace_clock", "mono");
        tracing_write("buffer_size_kb", "256");
        if (filter) {
            snprintf(file, sizeof file, "%s/filter", event);
            tracing_write(file, filter);
        }
        snprintf(file, sizeof file, "%s/enable", event);
        tracing_write(file, "1");
        tracing_write("trace", "");
    }
    tracing_write("tracing_on", on ? "1" : "0");
}

/* Times of the flushes in the trace, in ns of CLOCK_MONOTONIC, in order. */
static long long* read_flushes(size_t* count) {
    char path[256];
    snprintf(path, sizeof path, "%s/trace", kTracing);
    FILE* f = fopen(path, "r");
    size_t n = 0, cap = 1024;
    long long* times = malloc(cap * sizeof *times);
    char line[512];
    const char *filter, *name;
    flush_event(&filter, &name);
    while (f && fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        char* event = strstr(line, name);
        if (!event) continue;
        *event = '\0';
        char* stamp = strrchr(line, ' ');
        if (!stamp) continue;
        double seconds = strtod(stamp + 1, NULL);
        if (n == cap) times = realloc(times, (cap *= 2) * sizeof *times);
        times[n++] = (long long)(seconds * 1e9 + 0.5);
    }
    if (f) fclose(f);
    *count = n;
    return times;
}

static int compare(const void* a, const void* b) {
    long long x = *(const long long*)a, y = *(const long long*)b;
    return (x > y) - (x < y);
}

static int parse_point(const char* text, double* x, double* y, int* steps) {
    *steps = 1;
    return sscanf(text, "%lf,%lf/%d", x, y, steps) >= 2 && *steps >= 1;
}

static void stroke(FILE* reply, char* args) {
    char* save = NULL;
    char* hz_text = strtok_r(args, " ", &save);
    char* hold_text = strtok_r(NULL, " ", &save);
    double x, y;
    int steps;
    char* first = strtok_r(NULL, " ", &save);
    if (!hz_text || !hold_text || !first || !parse_point(first, &x, &y, &steps)) {
        fprintf(reply, "error=bad-stroke\n");
        return;
    }
    long long period = (long long)(1e9 / atof(hz_text));
    size_t cap = 4096, n = 0;
    long long* moves = malloc(cap * sizeof *moves);
    trace_flushes(1);
    position(x, y);
    emit(EV_KEY, BTN_LEFT, 1);
    emit(EV_SYN, SYN_REPORT, 0);
    long long next = now_ns();
    for (char* point; (point = strtok_r(NULL, " ", &save));) {
        double to_x, to_y;
        if (!parse_point(point, &to_x, &to_y, &steps)) continue;
        for (int k = 1; k <= steps; ++k) {
            next += period;
            struct timespec at = {next / 1000000000LL, next % 1000000000LL};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) == EINTR) {
            }
            if (n == cap) moves = realloc(moves, (cap *= 2) * sizeof *moves);
            moves[n++] = now_ns();
            position(x + (to_x - x) * k / steps, y + (to_y - y) * k / steps);
            emit(EV_SYN, SYN_REPORT, 0);
        }
        x = to_x;
        y = to_y;
    }
    /* What the last moves drew reaches the screen within a few frames. */
    sleep_ms(200);
    if (strcmp(hold_text, "1") != 0) {
        emit(EV_KEY, BTN_LEFT, 0);
        emit(EV_SYN, SYN_REPORT, 0);
    }
    trace_flushes(0);
    size_t flushes;
    long long* flush = read_flushes(&flushes);
    long long* latency = malloc((n ? n : 1) * sizeof *latency);
    size_t matched = 0, f = 0;
    for (size_t i = 0; i < n; ++i) {
        while (f < flushes && flush[f] < moves[i]) ++f;
        if (f < flushes) latency[matched++] = flush[f] - moves[i];
    }
    long long last = matched == n && n ? latency[n - 1] : -1;
    qsort(latency, matched, sizeof *latency, compare);
    fprintf(reply, "moves=%zu median_us=%lld max_us=%lld last_us=%lld unflushed=%zu flushes=%zu\n",
            n, matched ? latency[(matched - 1) / 2] / 1000 : -1,
            matched ? latency[matched - 1] / 1000 : -1, last >= 0 ? last / 1000 : -1, n - matched,
            flushes);
    free(latency);
    free(flush);
    free(moves);
}

/* Runs COMMAND with the screen's flushes traced and prints, in ms from the moment COMMAND
 * returned, its start and the first flushes after its start (up to WAIT_MS after its end). */
static int flush_after(int wait_ms, char** command) {
    trace_flushes(1);
    long long began = now_ns();
    pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    long long ended = now_ns();
    sleep_ms(wait_ms);
    trace_flushes(0);
    size_t flushes;
    long long* flush = read_flushes(&flushes);
    printf("status=%d start_ms=%.1f", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
           (began - ended) / 1e6);
    int shown = 0;
    for (size_t i = 0; i < flushes && shown < 3; ++i)
        if (flush[i] >= began) printf(" flush%d_ms=%.1f", ++shown, (flush[i] - ended) / 1e6);
    printf("\n");
    free(flush);
    return 0;
}

/* Runs COMMAND with its standard output and error in a pipe, the screen's flushes traced, and
 * prints in ms from the moment before the fork: its first line (the answer), its end, and the
 * first flush after the fork (-1 when none came within WAIT_MS of its end). */
static int answer_after(int wait_ms, char** command) {
    int out[2];
    if (pipe(out) != 0) die("pipe");
    trace_flushes(1);
    long long began = now_ns();
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        execvp(command[0], command);
        _exit(127);
    }
    close(out[1]);
    long long answered = -1;
    char buffer[4096], answer[256] = "";
    size_t held = 0;
    for (;;) {
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (answered < 0) {
            size_t take =
                (size_t)got < sizeof answer - 1 - held ? (size_t)got : sizeof answer - 1 - held;
            memcpy(answer + held, buffer, take);
            held += take;
            answer[held] = '\0';
            char* newline = strchr(answer, '\n');
            if (newline || held == sizeof answer - 1) {
                answered = now_ns();
                if (newline) *newline = '\0';
            }
        }
    }
    close(out[0]);
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    long long ended = now_ns();
    sleep_ms(wait_ms);
    trace_flushes(0);
    size_t flushes;
    long long* flush = read_flushes(&flushes);
    double first_flush = -1;
    for (size_t i = 0; i < flushes; ++i)
        if (flush[i] >= began) {
            first_flush = (flush[i] - began) / 1e6;
            break;
        }
    /* The answer as one word: the host reads key=value words. */
    for (char* c = answer; *c; ++c)
        if (*c == ' ' || *c == '=') *c = '_';
    /* Its CPU time and the pages it read from the disk say what the times are made of. */
    double cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    printf(
        "status=%d answer_ms=%.2f exit_ms=%.2f flush_ms=%.2f cpu_ms=%.2f major_faults=%ld "
        "answer=%s\n",
        WIFEXITED(status) ? WEXITSTATUS(status) : -1,
        answered >= 0 ? (answered - began) / 1e6 : -1.0, (ended - began) / 1e6, first_flush, cpu_ms,
        usage.ru_majflt, answer[0] ? answer : "-");
    free(flush);
    return 0;
}

static int touch(const char* fifo) {
    create_panel();
    mkfifo(fifo, 0600);
    FILE* requests = fopen(fifo, "r+");
    if (!requests) die(fifo);
    static char line[1 << 17];
    while (fgets(line, sizeof line, requests)) {
        line[strcspn(line, "\n")] = '\0';
        char* save = NULL;
        char* reply_path = strtok_r(line, " ", &save);
        char* verb = strtok_r(NULL, " ", &save);
        if (!reply_path || !verb) continue;
        FILE* reply = fopen(reply_path, "w");
        if (!reply) continue;
        char* rest = save ? save : (char*)"";
        if (strcmp(verb, "stroke") == 0) {
            stroke(reply, rest);
        } else if (strcmp(verb, "release") == 0) {
            double x, y;
            int steps;
            if (parse_point(rest, &x, &y, &steps)) {
                position(x, y);
                emit(EV_KEY, BTN_LEFT, 0);
                emit(EV_SYN, SYN_REPORT, 0);
                fprintf(reply, "released\n");
            } else {
                fprintf(reply, "error=bad-point\n");
            }
        } else {
            fprintf(reply, "error=unknown-request\n");
        }
        fclose(reply);
    }
    return 0;
}

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && strcmp(argv[1], "stamp") == 0) return stamp();
    if (argc == 2 && strcmp(argv[1], "spin") == 0) spin();
    if (argc == 3 && strcmp(argv[1], "touch") == 0) return touch(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "flush-after") == 0)
        return flush_after(atoi(argv[2]), argv + 3);
    if (argc >= 4 && strcmp(argv[1], "answer-after") == 0)
        return answer_after(atoi(argv[2]), argv + 3);
    if (argc == 5 && strcmp(argv[1], "idle") == 0)
        return idle(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    if (argc == 3 && strcmp(argv[1], "cpu") == 0) {
        long long ns = cpu_ns(atoi(argv[2]));
        if (ns < 0) return 1;
        printf("%lld\n", ns);
        return 0;
    }
    fprintf(
        stderr,
        "usage: board-tool stamp | touch FIFO | spin | idle PID QUIET_MS TIMEOUT_MS | cpu PID | "
        "flush-after WAIT_MS COMMAND... | answer-after WAIT_MS COMMAND...\n");
    return 2;
}

/* probe: starts one program on the current display and measures it from outside.
 *
 *   probe [--pixel X,Y,RRGGBB | --board] [--stroke N] [--settle MS] [--stderr FILE]
 *         [--stdout FILE] [--timeout MS] -- PROGRAM [ARG...]
 *
 * The times come from the X server's own notifications, not from polling: the root window's
 * SubstructureNotify says when the program's top-level window is mapped, and a Damage object
 * on the root window reports every drawing on the screen. "Painted" is the first damage after
 * the map; with --pixel it is the first damage after which that screen pixel has that colour;
 * with --board it is the first damage after which the whole lock screen shows: all sixteen
 * cell centres in the inactive picture's colour and the clock's white digits (the same test
 * the end-to-end tests wait for). The screen is read once the damage reports pending at that
 * moment have been taken, so a partly drawn window does not count.
 *
 * With --stroke N, once painted it holds button 1 and sends N pointer motions sweeping across
 * the board row of the second cells, then releases, and reports the CPU time the program spent
 * from the press until it went idle again, per motion event.
 *
 * The program is then ended with SIGTERM; wait4() gives its peak resident memory.
 * Prints one line of name=value pairs; exit status 0 when everything was measured. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void die(const char* what) {
    fprintf(stderr, "probe: %s\n", what);
    exit(2);
}

/* CPU time of pid in nanoseconds: every thread's, those that have ended included (the
 * process's CPU clock, the scheduler's own accounting, finer than the tick-based utime/stime). */
static long long cpu_ns(pid_t pid) {
    clockid_t clock;
    struct timespec t;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Waits until the program has used no CPU for 150 ms (it has worked off its event queue). */
static void wait_idle(pid_t pid) {
    long long last = cpu_ns(pid);
    int quiet = 0;
    for (int i = 0; i < 2000 && quiet < 3; ++i) {
        usleep(50000);
        long long now = cpu_ns(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

static int pixel_is(Display* dpy, int x, int y, unsigned long rgb);

/* The board is the right-hand 480x480 square of the 800x480 screen; cell centres are at
 * 78 + 108 * i in board pixels. The clock's digits are white on the dark left-hand side. */
enum { kBoardX = 320, kInactiveCentre = 0x8796ab };

static int board_shown(Display* dpy) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!pixel_is(dpy, kBoardX + 78 + 108 * column, 78 + 108 * row, kInactiveCentre))
                return 0;
    const int cx = 40, cy = 190, cw = 240, ch = 94;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), cx, cy, cw, ch, AllPlanes, ZPixmap);
    if (!img) return 0;
    int white = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            white += ((p >> 16) & 0xff) > 180 && ((p >> 8) & 0xff) > 180 && (p & 0xff) > 180;
        }
    XDestroyImage(img);
    return white > 200;
}

static int pixel_is(Display* dpy, int x, int y, unsigned long rgb) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return (p & 0xffffff) == rgb;
}

int main(int argc, char** argv) {
    int px = -1, py = -1, board = 0, stroke = 0, settle_ms = 200, timeout_ms = 20000;
    unsigned long rgb = 0;
    const char* err_file = "/dev/null";
    const char* out_file = "/dev/null";
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(argv[i], "--board") == 0) {
            board = 1;
            continue;
        }
        if (i + 1 >= argc) die("option without value");
        if (strcmp(argv[i], "--pixel") == 0) {
            if (sscanf(argv[++i], "%d,%d,%lx", &px, &py, &rgb) != 3) die("bad --pixel");
        } else if (strcmp(argv[i], "--stroke") == 0) {
            stroke = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--settle") == 0) {
            settle_ms = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--timeout") == 0) {
            timeout_ms = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--stderr") == 0) {
            err_file = argv[++i];
        } else if (strcmp(argv[i], "--stdout") == 0) {
            out_file = argv[++i];
        } else {
            die("unknown option");
        }
    }
    if (i >= argc) die("no program");

    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) die("cannot open display");
    int damage_event, damage_error, xtest_event, xtest_error, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) die("no DAMAGE extension");
    if (!XTestQueryExtension(dpy, &xtest_event, &xtest_error, &major, &minor)) die("no XTEST");
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    Damage damage = XDamageCreate(dpy, root, XDamageReportNonEmpty);
    /* Park the pointer off the board so the program starts without pointer events over it. */
    XTestFakeMotionEvent(dpy, -1, 5, 5, CurrentTime);
    XSync(dpy, False);
    /* Drop whatever the screen reported before the start. */
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
    XDamageSubtract(dpy, damage, None, None);
    XSync(dpy, False);

    double t0 = now_ms();
    pid_t pid = fork();
    if (pid < 0) die("fork failed");
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        close(ConnectionNumber(dpy));
        execvp(argv[i], argv + i);
        _exit(127);
    }

    double t_map = -1, t_paint = -1;
    int drawn = 0;
    int fd = ConnectionNumber(dpy);
    while (t_paint < 0) {
        double left = timeout_ms - (now_ms() - t0);
        if (left <= 0) break;
        if (!XPending(dpy)) {
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, left < 50 ? (int)left : 50);
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) die("program ended before it was painted");
            if (!XPending(dpy)) continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        double t = now_ms();
        if (ev.type == MapNotify && t_map < 0 && ev.xmap.event == root &&
            !ev.xmap.override_redirect) {
            t_map = t - t0;
        } else if (ev.type == damage_event + XDamageNotify) {
            XDamageSubtract(dpy, damage, None, None);
            drawn = t_map >= 0;
        }
        /* Look at the screen only once the events already here are taken, so a burst of
         * drawing is read once, after its last report. */
        if (drawn && !XPending(dpy)) {
            drawn = 0;
            if (board ? board_shown(dpy) : px < 0 || pixel_is(dpy, px, py, rgb))
                t_paint = now_ms() - t0;
        }
    }
    if (t_paint < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
        die("not painted in time");
    }
    XDamageDestroy(dpy, damage);
    XSync(dpy, False);
    usleep(settle_ms * 1000);

    double cpu_per_event_us = -1;
    if (stroke > 0) {
        /* Board row 1 (y = 186 in board pixels) from x 30 to 450 and back: each sweep crosses
         * four cell centres, so the program sees hits, misses and a growing trail. */
        const int board_x = 320, y = 186, left_x = 30, right_x = 450;
        int x = left_x, dir = 1;
        XTestFakeMotionEvent(dpy, -1, board_x + x, y, CurrentTime);
        XSync(dpy, False);
        wait_idle(pid);
        long long before = cpu_ns(pid);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        for (int n = 0; n < stroke; ++n) {
            if (x + dir > right_x || x + dir < left_x) dir = -dir;
            x += dir;
            XTestFakeMotionEvent(dpy, -1, board_x + x, y, CurrentTime);
            if (n % 64 == 63) XSync(dpy, False);
        }
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
        wait_idle(pid);
        long long after = cpu_ns(pid);
        cpu_per_event_us = (after - before) / 1e3 / stroke;
    }

    kill(pid, SIGTERM);
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid) die("wait4 failed");
    printf("map_ms=%.2f paint_ms=%.2f maxrss_kb=%ld", t_map, t_paint, ru.ru_maxrss);
    if (stroke > 0) printf(" cpu_us_per_event=%.3f", cpu_per_event_us);
    printf("\n");
    XCloseDisplay(dpy);
    return 0;
}

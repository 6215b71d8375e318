/* raise-war: another client that insists on the top, against a running lock screen.
 *
 *   raise-war PID SECONDS
 *
 * Waits until process PID has a viewable top-level window, then maps a window over the whole
 * screen that raises itself whenever something covers it (through the window manager's
 * _NET_ACTIVE_WINDOW, as a pager asks, and by itself), for SECONDS seconds. Each time it is
 * covered is a raise of the lock screen's. Prints one line of name=value pairs: the lock
 * screen's raises, its CPU time over the fight (user + system, from /proc/PID/stat) and that
 * as a share of one core; exit status 0 when everything was measured. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_s(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* utime + stime of pid in clock ticks; -1 when it cannot be read. */
static long cpu_ticks(int pid) {
    char path[64], buf[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    char* p = strrchr(buf, ')');
    if (!p) return -1;
    unsigned long utime = 0, stime = 0;
    /* After the command's closing parenthesis: state, then fields 4..13, then utime, stime. */
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (long)(utime + stime);
}

static int ignore_errors(Display* dpy, XErrorEvent* e) {
    (void)dpy;
    (void)e;
    return 0;
}

/* A viewable window below parent (to the depth of a window manager's frames) whose
 * _NET_WM_PID is pid. */
static Window window_of(Display* dpy, Window parent, long pid, int depth) {
    Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    Window root, up, *children = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = NULL;
        XWindowAttributes attrs;
        if (XGetWindowProperty(dpy, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1 && *(long*)data == pid &&
            XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable)
            found = children[i];
        if (data) XFree(data);
        if (!found && depth > 0) found = window_of(dpy, children[i], pid, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: raise-war PID SECONDS\n", stderr);
        return 2;
    }
    const int pid = atoi(argv[1]);
    const double seconds = atof(argv[2]);
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fputs("raise-war: cannot open the display\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(dpy);
    const double wait_end = now_s() + 30;
    while (!window_of(dpy, root, pid, 3)) {
        if (now_s() > wait_end) {
            fprintf(stderr, "raise-war: process %d shows no window\n", pid);
            return 1;
        }
        usleep(20000);
    }
    usleep(500000); /* its first paint and the window manager's settling are not the fight */

    const int width = DisplayWidth(dpy, DefaultScreen(dpy));
    const int height = DisplayHeight(dpy, DefaultScreen(dpy));
    Window w = XCreateSimpleWindow(dpy, root, 0, 0, width, height, 0, 0, 0x808080);
    XStoreName(dpy, w, "raise-war");
    XSizeHints hints = {0};
    hints.flags = USPosition | USSize;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(dpy, w, &hints);
    XSelectInput(dpy, w, VisibilityChangeMask);
    const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    XMapWindow(dpy, w);
    XSync(dpy, False);

    const long ticks_before = cpu_ticks(pid);
    const double start = now_s();
    int covered = 0;
    while (now_s() - start < seconds) {
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type != VisibilityNotify || event.xvisibility.state == VisibilityUnobscured)
                continue;
            ++covered;
            XEvent message;
            memset(&message, 0, sizeof message);
            message.xclient.type = ClientMessage;
            message.xclient.window = w;
            message.xclient.message_type = active;
            message.xclient.format = 32;
            message.xclient.data.l[0] = 2;
            message.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &message);
            XRaiseWindow(dpy, w);
            XFlush(dpy);
        }
        struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    const double elapsed = now_s() - start;
    const long ticks_after = cpu_ticks(pid);
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    if (ticks_before < 0 || ticks_after < 0) {
        fprintf(stderr, "raise-war: cannot read the CPU time of process %d\n", pid);
        return 1;
    }
    const double cpu_s = (double)(ticks_after - ticks_before) / sysconf(_SC_CLK_TCK);
    printf("raises=%d cpu_ms=%.0f cpu_percent=%.2f seconds=%.1f\n", covered, cpu_s * 1000,
           100 * cpu_s / elapsed, elapsed);
    return 0;
}

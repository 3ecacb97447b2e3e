// Start-up as a user sees it: milliseconds from starting a program to its first top-level window
// being mapped on the X display ($DISPLAY), watched from outside the program. The program is
// ended once its window is up. Usage: bench_firstwindow [--runs N] PROGRAM [ARGS...]
// Prints one line per run ("run 1: 41.2 ms") and the median.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atomOf(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The process id the window names (_NET_WM_PID), 0 when it names none.
pid_t windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(r)));
    std::free(r);
    return pid;
}

// One start: ms until a top-level window of the child is mapped, or a negative value when the
// child ends without one.
double measure(xcb_connection_t *c, xcb_atom_t pidAtom, char **argv)
{
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    if (child < 0)
        return -1;
    double ms = -1;
    bool ended = false;
    pollfd display{xcb_get_file_descriptor(c), POLLIN, 0};
    while (ms < 0 && !ended) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            int status = 0;
            ended = waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                poll(&display, 1, 5);
            continue;
        }
        const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
        const xcb_window_t w = mapped ? map->window : 0;
        const bool popup = mapped && map->override_redirect;
        std::free(e);
        if (!mapped || popup)
            continue;
        const Clock::time_point at = Clock::now();
        // Only the child maps windows on a display of its own; its name is checked when it gives one.
        const pid_t owner = windowPid(c, w, pidAtom);
        if (owner == 0 || owner == child)
            ms = std::chrono::duration<double, std::milli>(at - start).count();
    }
    if (!ended) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 1;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_firstwindow [--runs N] PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_firstwindow: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Every window mapped on the root is reported to us.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const xcb_atom_t pidAtom = atomOf(c, "_NET_WM_PID");

    std::vector<double> times;
    for (int run = 1; run <= runs; ++run) {
        const double ms = measure(c, pidAtom, argv + first);
        if (ms < 0) {
            std::fprintf(stderr, "bench_firstwindow: %s showed no window\n", argv[first]);
            return 1;
        }
        std::printf("run %d: %.1f ms\n", run, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median %.1f ms\n", times[times.size() / 2]);
    xcb_disconnect(c);
    return 0;
}

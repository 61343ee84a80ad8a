// Starts a windowed program on the X display and watches it from outside,
// as a person at the screen would see it:
//
//   window-stopwatch start PROGRAM [ARG...]
//       milliseconds from the process's start to its first window mapped;
//       then closes the window as the window manager does and waits for
//       the end
//   window-stopwatch hold SECONDS PROGRAM [ARG...]
//       prints the pid of the window's process once it is mapped, then the
//       CPU time it spends in SECONDS while it sits there, after two seconds
//       of settling; then closes it
//   window-stopwatch latency STATEFILE COUNT PROGRAM [ARG...]
//       COUNT times, flips the first line (CTS) in the test port library's
//       state and times how long until the pixels of its value label change
//       on the screen; prints one time a line, in milliseconds (-1 for none
//       within a second)
//
// The program gets the stopwatch's environment as it is.
#include "FakePortState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Windows come and go while the program starts; asking about one that has
// just gone is no fault.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

long parentOf(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    long parent = 0;
    std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent);
    return parent;
}

bool isSelfOrDescendant(long pid, long ancestor)
{
    for (int depth = 0; pid > 1 && depth < 16; ++depth, pid = parentOf(pid)) {
        if (pid == ancestor)
            return true;
    }
    return false;
}

long windowPid(Display *display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

struct Started
{
    pid_t child = 0;    // what was started (maybe a wrapper such as time)
    long program = 0;   // the process that owns the window
    Window window = 0;
    double mappedAfterMs = 0;
};

// Starts the program and waits until one of its own top-level windows is
// mapped. Fails when the program ends first or takes over 30 seconds.
bool startAndWaitForMap(Display *display, char **argv, Started &started)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    if (posix_spawnp(&started.child, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::perror(argv[0]);
        return false;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (millisecondsSince(start) < 30000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
            } else if (event.type == MapNotify && !event.xmap.override_redirect) {
                const double at = millisecondsSince(start);
                const long pid = windowPid(display, event.xmap.window);
                if (pid > 0 && isSelfOrDescendant(pid, started.child)) {
                    started.program = pid;
                    started.window = event.xmap.window;
                    started.mappedAfterMs = at;
                    XSelectInput(display, root, NoEventMask);
                    return true;
                }
            }
        }
        int status = 0;
        if (waitpid(started.child, &status, WNOHANG) == started.child) {
            std::fprintf(stderr, "%s ended before showing a window\n", argv[0]);
            started.child = 0;
            return false;
        }
        poll(&connection, 1, 20);
    }
    std::fprintf(stderr, "%s showed no window within 30 s\n", argv[0]);
    return false;
}

// Asks the window to close, as its close button does, and waits for the
// end of what was started; kills it after ten seconds.
int closeAndWait(Display *display, const Started &started)
{
    if (started.window) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = started.window;
        message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, started.window, False, NoEventMask, &message);
        XFlush(display);
    }
    const Clock::time_point asked = Clock::now();
    int status = 0;
    while (waitpid(started.child, &status, WNOHANG) == 0) {
        if (millisecondsSince(asked) > 10000) {
            std::fprintf(stderr, "no end within 10 s of closing; killed\n");
            kill(started.child, SIGKILL);
            waitpid(started.child, &status, 0);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// CPU time of all the process's threads in nanoseconds, from the
// scheduler's own account.
long long cpuNanoseconds(long pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *directory = opendir(tasks.c_str());
    if (!directory)
        return -1;
    while (const dirent *entry = readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu)
            total += onCpu;
    }
    closedir(directory);
    return total;
}

// CPU time as the kernel charges it to the process (user + system), in
// clock ticks of 10 ms.
long long cpuTicks(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // Fields 14 and 15 of the line: utime and stime.
    return fields.size() > 12 ? std::stoll(fields[11]) + std::stoll(fields[12]) : -1;
}

std::vector<unsigned char> pixels(Display *display, Window window, int x, int y, int width, int height)
{
    std::vector<unsigned char> copy;
    if (XImage *image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap)) {
        copy.assign(image->data, image->data + image->bytes_per_line * image->height);
        XDestroyImage(image);
    }
    return copy;
}

int start(Display *display, char **argv)
{
    Started started;
    if (!startAndWaitForMap(display, argv, started))
        return 1;
    std::printf("%.3f\n", started.mappedAfterMs);
    return closeAndWait(display, started) == 0 ? 0 : 1;
}

int hold(Display *display, double seconds, char **argv)
{
    Started started;
    if (!startAndWaitForMap(display, argv, started))
        return 1;
    std::printf("pid=%ld\n", started.program);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long nsBefore = cpuNanoseconds(started.program);
    const long long ticksBefore = cpuTicks(started.program);
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long nsAfter = cpuNanoseconds(started.program);
    const long long ticksAfter = cpuTicks(started.program);
    const double measured = millisecondsSince(from) / 1000;
    const double perMinute = 60 / measured;
    std::printf("cpu_ms_per_minute=%.2f utime_stime_ms_per_minute=%.1f seconds=%.2f\n",
                double(nsAfter - nsBefore) / 1e6 * perMinute,
                double(ticksAfter - ticksBefore) * (1000.0 / double(sysconf(_SC_CLK_TCK))) * perMinute, measured);
    std::fflush(stdout);
    return closeAndWait(display, started) == 0 ? 0 : 1;
}

int latency(Display *display, const char *stateFile, int count, char **argv)
{
    fakeport::State *port = fakeport::mapStateFile(stateFile);
    if (!port) {
        std::perror(stateFile);
        return 1;
    }
    Started started;
    if (!startAndWaitForMap(display, argv, started))
        return 1;
    // The value label of the first line, inside the window.
    const modemlines::Place at = modemlines::lines[0].valueLabel.at;
    const int x = at.left, y = at.top, width = at.width, height = at.height;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<unsigned char> shown = pixels(display, started.window, x, y, width, height);
    std::mt19937 random(4); // the same phases every run
    std::uniform_int_distribution<int> phase(0, 99);
    for (int change = 0; change < count; ++change) {
        // A change falls anywhere within the period.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + phase(random)));
        port->lineResults[0] = port->lineResults[0].load() == 1 ? 0 : 1;
        const Clock::time_point changed = Clock::now();
        double seen = -1;
        while (millisecondsSince(changed) < 1000) {
            std::vector<unsigned char> now = pixels(display, started.window, x, y, width, height);
            if (!now.empty() && now != shown) {
                seen = millisecondsSince(changed);
                shown = std::move(now);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::printf("%.3f\n", seen);
    }
    std::fflush(stdout);
    return closeAndWait(display, started) == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: window-stopwatch start PROGRAM [ARG...]\n"
                 "       window-stopwatch hold SECONDS PROGRAM [ARG...]\n"
                 "       window-stopwatch latency STATEFILE COUNT PROGRAM [ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return usage();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    const std::string mode = argv[1];
    if (mode == "start")
        return start(display, argv + 2);
    if (mode == "hold" && argc > 3)
        return hold(display, std::atof(argv[2]), argv + 3);
    if (mode == "latency" && argc > 4)
        return latency(display, argv[2], std::atoi(argv[3]), argv + 4);
    return usage();
}

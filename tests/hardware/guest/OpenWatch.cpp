/*
 * An inotify descriptor holds an IN_OPEN watch on each node. opened() drains the queued events
 * into counts per node. during() drains before and after a call, so that only the opens made
 * inside it are kept. checkOpenedNone ends with an open of its own to show the watch still sees
 * events. A single failed watch makes watching() false, while the watches that were added still
 * count.
 */
#include "OpenWatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

const std::vector<std::string> GuestUarts = {"/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

OpenWatch::OpenWatch(const std::vector<std::string> &nodes)
    : nodes_(nodes), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // An empty node list never counts as watching.
    watching_ = fd_ >= 0 && !nodes.empty();
    for (const std::string &node : nodes) {
        const int watch = fd_ >= 0 ? ::inotify_add_watch(fd_, node.c_str(), IN_OPEN) : -1;
        watching_ = watching_ && watch >= 0;
        if (watch >= 0)
            watches_[watch] = node;
    }
}

OpenWatch::~OpenWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::map<std::string, int> OpenWatch::opened()
{
    std::map<std::string, int> opens;
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    // The events of an open are queued before the open returns: those of a
    // program that has ended are all there.
    while (fd_ >= 0 && (length = ::read(fd_, buffer, sizeof buffer)) > 0) {
        // Each event is a header followed by len bytes of name; parsing stops once fewer than a
        // header's bytes remain.
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const auto node = watches_.find(event.wd);
            if ((event.mask & IN_OPEN) && node != watches_.end())
                ++opens[node->second];
            else if (event.mask & IN_Q_OVERFLOW)
                ++opens["(events lost)"];
            at += ssize_t(sizeof(inotify_event) + event.len);
        }
    }
    return opens;
}

std::string openedText(const std::map<std::string, int> &opens)
{
    std::string text;
    for (const auto &[node, count] : opens)
        text += (text.empty() ? "" : ", ") + node + " (" + std::to_string(count) + ")";
    // An empty map gives "none".
    return text.empty() ? "none" : text;
}

bool checkOpenedNone(Report &report, OpenWatch &watch, const std::string &what)
{
    std::string nodes;
    for (const std::string &node : watch.nodes())
        nodes += (nodes.empty() ? "" : ", ") + node;
    // With no nodes, control is empty, the open fails, and the check cannot pass.
    const std::string control = watch.nodes().empty() ? std::string() : watch.nodes().front();
    const int own = ::open(control.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (own >= 0)
        ::close(own);
    const auto seen = watch.opened();
    // Passes only if every node was watched, no open happened during any run, and exactly one open
    // of the first node, the check's own, was seen afterwards.
    return report.check("opens no UART", watch.watching() && watch.madeDuring().empty() && seen.count(control) == 1,
                        "opens of " + nodes + " while " + what + " ran " + std::to_string(watch.runs())
                            + " times: " + openedText(watch.madeDuring()) + "; of the check's own open of " + control
                            + " after them: " + openedText(seen));
}

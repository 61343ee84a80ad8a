// Opens of device nodes, as the kernel tells them: inotify's IN_OPEN, sent
// for every open of a node's file by any process, whatever name or link it
// was opened by. An open of a tty raises its DTR and RTS, so a program that
// must leave a port alone is watched for none.
#ifndef HARDWARE_OPENWATCH_H
#define HARDWARE_OPENWATCH_H

#include "Report.h"

#include <map>
#include <string>
#include <vector>

class OpenWatch
{
public:
    explicit OpenWatch(const std::vector<std::string> &nodes);
    ~OpenWatch();
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    const std::vector<std::string> &nodes() const { return nodes_; }
    // Whether every node is watched.
    bool watching() const { return watching_; }
    // The opens of each node since the last call, of those opened at all:
    // at least that many (the kernel folds an open into the one before it
    // while neither has been read).
    std::map<std::string, int> opened();

    // Runs what, with the opens made meanwhile added to those of madeDuring(),
    // and gives what it gave.
    template <typename What>
    auto during(What &&what)
    {
        opened();
        auto result = what();
        for (const auto &[node, count] : opened())
            madeDuring_[node] += count;
        ++runs_;
        return result;
    }
    // The opens made during all those runs.
    const std::map<std::string, int> &madeDuring() const { return madeDuring_; }
    int runs() const { return runs_; }

private:
    std::vector<std::string> nodes_;
    int fd_ = -1;
    bool watching_ = false;
    std::map<int, std::string> watches_; // watch -> node
    std::map<std::string, int> madeDuring_;
    int runs_ = 0;
};

// The guest's 8250 ports but its console: the 16550 and the two nodes with
// no UART behind them.
extern const std::vector<std::string> GuestUarts;

// "/dev/ttyS1 (2), /dev/ttyS3 (1)", or "none".
std::string openedText(const std::map<std::string, int> &opens);

// The check "opens no UART": nothing opened any of the watch's nodes during
// its runs of what, and the watch sees an open, the check's own of its
// first node, made after them.
bool checkOpenedNone(Report &report, OpenWatch &watch, const std::string &what);

#endif

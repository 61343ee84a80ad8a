// Requests to the host that runs this machine, for what only it can do
// from outside (pull the USB adapter, plug it back). A request is a line
// "@@host <number> <action>" on the console; the host answers on the
// console's input with "@@done <number>" once it is done, or
// "@@failed <number> <reason>".
#ifndef HARDWARE_HOSTLINK_H
#define HARDWARE_HOSTLINK_H

#include <chrono>
#include <optional>
#include <string>

class HostLink
{
public:
    // Reads answers from the console on standard input, which it stops
    // echoing back so that answers do not read as requests.
    HostLink();

    // Sends a request; answered() tells when it has been carried out.
    void ask(const std::string &action);

    // Waits up to timeout for the answer to the last request: true when
    // done, false when failed; nothing yet when the time ran out.
    std::optional<bool> answered(std::chrono::milliseconds timeout);

    // ask() and a wait of up to timeout for the answer; true when done.
    bool request(const std::string &action, std::chrono::milliseconds timeout);

    // Why the last request failed, when the host said.
    const std::string &failure() const { return failure_; }

private:
    std::optional<bool> takeAnswer();

    int asked_ = 0;
    std::string pending_;
    std::string failure_;
};

#endif

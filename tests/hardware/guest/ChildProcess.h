// A program this scenario starts, with variables added to its
// environment; ended (SIGTERM, then SIGKILL) when it goes out of scope.
#ifndef HARDWARE_CHILDPROCESS_H
#define HARDWARE_CHILDPROCESS_H

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string> &command, const std::vector<std::string> &environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // Its exit status once it has ended within timeout (128 + n for signal n).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

#endif

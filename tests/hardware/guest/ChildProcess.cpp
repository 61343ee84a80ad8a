/*
 * Starts a program with posix_spawn in this process's environment, where each added variable
 * replaces the one of the same name; when the spawn fails pid_ stays -1 and wait() and stop() do
 * nothing. wait() polls waitpid every 10 ms and keeps the first status it reaps, which running()
 * and stop() then see.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

ChildProcess::ChildProcess(const std::vector<std::string> &command, const std::vector<std::string> &environment)
{
    std::vector<std::string> variables;
    for (char **variable = environ; *variable; ++variable) {
        const std::string name = std::string(*variable).substr(0, std::strcspn(*variable, "="));
        bool replaced = false;
        for (const std::string &added : environment)
            replaced = replaced || added.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            variables.emplace_back(*variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());

    std::vector<char *> argv, envp;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    for (const std::string &variable : variables)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is taken as a path; posix_spawn does not search PATH.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::running()
{
    return started() && !wait(std::chrono::milliseconds(0));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (status_ || !started())
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A death by signal gives 128 plus its number: SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::stop()
{
    if (!started() || status_)
        return;
    ::kill(pid_, SIGTERM);
    // SIGKILL follows only when SIGTERM has not ended it within five seconds.
    if (!wait(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
}

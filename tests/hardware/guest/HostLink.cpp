/*
 * ask() numbers each request and prints it on standard output; answered() reads standard input in
 * chunks into pending_, and takeAnswer() consumes whole lines from it until one answers the latest
 * number. Lines for other numbers, such as a late answer to an earlier request, are dropped, and a
 * partial last line waits in pending_ for the next read.
 */
#include "HostLink.h"

#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

HostLink::HostLink()
{
    termios tio{};
    if (::tcgetattr(STDIN_FILENO, &tio) == 0) {
        // Only echo is turned off; when standard input is no terminal, tcgetattr fails and nothing
        // changes.
        tio.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
}

void HostLink::ask(const std::string &action)
{
    ++asked_;
    // Cleared so failure() never gives an earlier request's reason.
    failure_.clear();
    std::printf("@@host %d %s\n", asked_, action.c_str());
    std::fflush(stdout);
}

std::optional<bool> HostLink::answered(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto answer = takeAnswer())
            return answer;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, left.count() > 0 ? int(left.count()) : 0) <= 0)
            return std::nullopt;
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        pending_.append(chunk, size_t(got));
    }
}

bool HostLink::request(const std::string &action, std::chrono::milliseconds timeout)
{
    ask(action);
    return answered(timeout).value_or(false);
}

std::optional<bool> HostLink::takeAnswer()
{
    const std::string done = "@@done " + std::to_string(asked_);
    // The trailing space keeps request 1 from matching "@@failed 12 ...".
    const std::string failed = "@@failed " + std::to_string(asked_) + " ";
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        // Answers sent with CRLF still match once the carriage return is stripped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == done)
            return true;
        if (line.compare(0, failed.size(), failed) == 0) {
            failure_ = line.substr(failed.size());
            return false;
        }
    }
    return std::nullopt;
}

// A pseudo-terminal whose slave side stands in for a serial device.
#ifndef TESTS_PSEUDOTERMINAL_H
#define TESTS_PSEUDOTERMINAL_H

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = ::ptsname(master_);
    }
    ~PseudoTerminal() { hangUp(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const std::string &path() const { return path_; }
    int master() const { return master_; }

    // What a pulled USB adapter looks like to the program holding it.
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
};

#endif

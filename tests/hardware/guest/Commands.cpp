/*
 * Runs a command under /bin/sh with its standard output and error sent to one file, which run()
 * reads back once the command has ended or a minute has passed; rowWith and holds search that
 * text.
 */
#include "Commands.h"

#include "ChildProcess.h"
#include "TextFile.h"

#include <chrono>
#include <sstream>

namespace {

const char *const Output = "/tmp/command.out";

} // namespace

Run run(const std::vector<std::string> &command, const std::vector<std::string> &environment)
{
    // The command's words become $0 and onward, so "$0" "$@" passes them without the shell parsing
    // them, and exec lets the program take the shell's place and exit status.
    std::vector<std::string> shell = {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" >") + Output + " 2>&1"};
    shell.insert(shell.end(), command.begin(), command.end());
    ChildProcess child(shell, environment);
    const auto status = child.wait(std::chrono::milliseconds(60000));
    return {status, fileText(Output)};
}

std::string rowWith(const std::string &listing, const std::string &text)
{
    std::istringstream lines(listing);
    std::string line, found;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.find(text + " ") != std::string::npos || line.find(text + "\t") != std::string::npos)
            found = line, ++count;
    }
    return count == 1 ? found : std::string();
}

bool holds(const std::string &row, const std::vector<std::string> &texts)
{
    for (const std::string &text : texts) {
        if (row.find(text) == std::string::npos)
            return false;
    }
    return true;
}

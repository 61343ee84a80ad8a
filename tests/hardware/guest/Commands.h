// Programs a scenario runs to their end, with what they print: their
// standard output and error, as one text, and the lines of a table in it.
#ifndef HARDWARE_COMMANDS_H
#define HARDWARE_COMMANDS_H

#include <optional>
#include <string>
#include <vector>

struct Run
{
    std::optional<int> status; // nothing when it did not end within a minute
    std::string output;        // standard output and error
};

// Runs command, with variables added to its environment, to its end.
Run run(const std::vector<std::string> &command, const std::vector<std::string> &environment = {});

// The one line of a listing that holds text as a word of its own ("" if
// none or more).
std::string rowWith(const std::string &listing, const std::string &text);

// Whether a line holds every one of texts.
bool holds(const std::string &row, const std::vector<std::string> &texts);

#endif

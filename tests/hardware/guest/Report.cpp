/*
 * Prints each check, figure and shown text as one prefixed stdout line named "scenario.name",
 * flushing at once so the host reads each line as it is written; check also counts failures for
 * passed().
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

Report::Report(std::string scenario)
    : scenario_(std::move(scenario))
{
}

bool Report::check(const std::string &name, bool passed, const std::string &detail)
{
    if (!passed)
        ++failures_;
    std::printf("%s %s.%s: %s\n", passed ? "PASS" : "FAIL", scenario_.c_str(), name.c_str(), detail.c_str());
    std::fflush(stdout);
    return passed;
}

void Report::figure(const std::string &name, double value, const std::string &unit)
{
    std::printf("FIGURE %s.%s = %.1f %s\n", scenario_.c_str(), name.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

void Report::show(const std::string &name, const std::string &text)
{
    std::string::size_type begin = 0;
    while (begin < text.size()) {
        // A last line without a newline ends at the text's end, and a trailing newline adds no
        // empty line: "a\nb\n" shows "a" and "b".
        const auto end = std::min(text.find('\n', begin), text.size());
        std::printf("SHOW %s.%s: %s\n", scenario_.c_str(), name.c_str(), text.substr(begin, end - begin).c_str());
        begin = end + 1;
    }
    std::fflush(stdout);
}

std::string decimal(double value, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

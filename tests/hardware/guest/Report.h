// The results of one scenario, one line each on the guest's console, for
// the host to read: "PASS name: detail", "FAIL name: detail", figures as
// "FIGURE name = value unit", and what a program printed as "SHOW name: line".
#ifndef HARDWARE_REPORT_H
#define HARDWARE_REPORT_H

#include <string>

class Report
{
public:
    explicit Report(std::string scenario);

    // Prints the check's result; returns whether it passed.
    bool check(const std::string &name, bool passed, const std::string &detail);
    void figure(const std::string &name, double value, const std::string &unit);
    // Shows what a program printed, a line "SHOW name: line" each.
    void show(const std::string &name, const std::string &text);

    // Whether every check so far passed.
    bool passed() const { return failures_ == 0; }
    const std::string &scenario() const { return scenario_; }

private:
    std::string scenario_;
    int failures_ = 0;
};

// A number for a report line, e.g. decimal(17.55) is "17.6".
std::string decimal(double value, int places = 1);

#endif

// A scenario: checks run in one process of the guest, against the devices
// the machine emulates. Each is listed by name; the guest runs them one
// after another, each in a process of its own, under a time limit.
#ifndef HARDWARE_SCENARIO_H
#define HARDWARE_SCENARIO_H

#include "HostLink.h"
#include "Report.h"
#include "Watchdog.h"

#include <vector>

struct ScenarioContext
{
    Report &report;
    Watchdog &watchdog;
    HostLink &host;
    // This program, to start helpers of a scenario in other processes.
    const char *self;
};

struct Scenario
{
    const char *name;
    void (*run)(ScenarioContext &);
};

const std::vector<Scenario> &allScenarios();
// Those that take figures for the benchmark only (--list-bench).
const std::vector<Scenario> &benchScenarios();

// The scenarios, each in a file of its own.
void uartLibrary(ScenarioContext &context);
void uartProgram(ScenarioContext &context);
void uartNetwork(ScenarioContext &context);
void usbAdapter(ScenarioContext &context);
void usbReplug(ScenarioContext &context);
void usbPortMap(ScenarioContext &context);
void portCauses(ScenarioContext &context);
void uartRecord(ScenarioContext &context);
void uartWiring(ScenarioContext &context);
void usbRecord(ScenarioContext &context);
void recordCost(ScenarioContext &context);

// Helper: OPENCOM once in this process; exits 1 if the port opened, 0 if not.
int openOnce(const char *settings);

#endif

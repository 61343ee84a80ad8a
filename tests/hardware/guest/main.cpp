// The checks run inside the guest machine against real serial drivers:
//   hardware-checks --list            the scenarios, one name a line
//   hardware-checks --list-bench      the benchmark's, the same way
//   hardware-checks NAME              runs one; exit status 0 if it passed
//   hardware-checks --open-once TEXT  OPENCOM once (a second process)
#include "Scenario.h"

#include <cstdio>
#include <cstring>

const std::vector<Scenario> &allScenarios()
{
    // In the order the guest runs them.
    static const std::vector<Scenario> scenarios = {
        {"uart-library", uartLibrary},
        {"uart-program", uartProgram},
        {"uart-network", uartNetwork},
        {"usb-adapter", usbAdapter},
        {"usb-replug", usbReplug},
        {"usb-port-map", usbPortMap},
        {"port-causes", portCauses},
        {"uart-record", uartRecord},
        {"uart-wiring", uartWiring},
        {"usb-record", usbRecord},
    };
    return scenarios;
}

const std::vector<Scenario> &benchScenarios()
{
    static const std::vector<Scenario> scenarios = {{"record-cost", recordCost}};
    return scenarios;
}

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (const auto &[option, list] : {std::pair{"--list", &allScenarios}, std::pair{"--list-bench", &benchScenarios}}) {
        if (argc == 2 && std::strcmp(argv[1], option) == 0) {
            for (const Scenario &scenario : list())
                std::printf("%s\n", scenario.name);
            return 0;
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "--open-once") == 0)
        return openOnce(argv[2]);
    std::vector<Scenario> every = allScenarios();
    every.insert(every.end(), benchScenarios().begin(), benchScenarios().end());
    for (const Scenario &scenario : every) {
        if (argc == 2 && std::strcmp(argv[1], scenario.name) == 0) {
            Report report(scenario.name);
            Watchdog watchdog(scenario.name, std::chrono::seconds(5));
            HostLink host;
            ScenarioContext context{report, watchdog, host, argv[0]};
            scenario.run(context);
            return report.passed() ? 0 : 1;
        }
    }
    std::fprintf(stderr, "usage: %s --list | --list-bench | SCENARIO | --open-once SETTINGS\n", argv[0]);
    return 2;
}

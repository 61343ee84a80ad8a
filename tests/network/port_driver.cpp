// The port library's C interface driven one line at a time from standard
// input, so that a test can act on the other side (a server stopped, killed,
// started again) between calls. Each line is one step, answered with one
// line on standard output:
//
//   OPENCOM TEXT      OPENCOM with that settings text   -> "OPENCOM RESULT MS"
//   DTR N, RTS N      with the integer N                -> "DTR RESULT"
//   LINES             CTS, DSR, DCD, RI once each       -> "LINES 1110"
//   WAIT LINES MS     reads them every 100 ms, as the tool's ticks do, until
//                     they read LINES or MS have passed -> "WAIT 1110 MS" (what
//                     they last read and when, since the step began)
//   POLL MS           reads them every 100 ms for MS    -> "POLL 1110 SLOWEST_US"
//                     (what they last read, and the slowest tick's calls)
//   TOGGLE N          reads them every 100 ms, and N times, at a random
//                     moment between two reads, turns RTS over; how long
//                     until CTS reads as RTS was set, which a loopback at
//                     the server makes it -> "TOGGLE MEDIAN_MS LONGEST_MS"
//                     (LONGEST_MS -1 when one never came within 10 s)
//
// The end of the input ends it.
#include "LineReads.h"
#include "PORTINC.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long millisecondsSince(Clock::time_point start)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string step;
        words >> step;
        if (step == "OPENCOM") {
            std::string text;
            words >> text;
            const auto start = Clock::now();
            const int result = OPENCOM(text.c_str());
            std::cout << "OPENCOM " << result << " " << millisecondsSince(start) << std::endl;
        } else if (step == "DTR" || step == "RTS") {
            int value = 0;
            words >> value;
            std::cout << step << " " << (step == "DTR" ? DTR(value) : RTS(value)) << std::endl;
        } else if (step == "LINES") {
            std::cout << "LINES " << readAllLines() << std::endl;
        } else if (step == "WAIT" || step == "POLL") {
            std::string wanted;
            long limit = 0;
            if (step == "WAIT")
                words >> wanted;
            words >> limit;
            const auto start = Clock::now();
            std::string read;
            long slowest = 0;
            for (auto tick = start;; tick += 100ms) {
                std::this_thread::sleep_until(tick);
                const auto before = Clock::now();
                read = readAllLines();
                slowest = std::max(slowest, long(std::chrono::duration_cast<std::chrono::microseconds>(
                                                     Clock::now() - before).count()));
                if (read == wanted || millisecondsSince(start) >= limit)
                    break;
            }
            if (step == "WAIT")
                std::cout << "WAIT " << read << " " << millisecondsSince(start) << std::endl;
            else
                std::cout << "POLL " << read << " " << slowest << std::endl;
        } else if (step == "TOGGLE") {
            int count = 0;
            words >> count;
            std::mt19937 random(12345);
            std::vector<long> took;
            bool rts = true;
            RTS(1);
            auto tick = Clock::now();
            for (int i = 0; i < count; ++i) {
                // Some ticks first, then the change at a random phase.
                for (int settle = 0; settle < 5; ++settle, tick += 100ms) {
                    std::this_thread::sleep_until(tick);
                    readAllLines();
                }
                std::this_thread::sleep_until(tick - std::chrono::microseconds(random() % 100000));
                rts = !rts;
                RTS(rts ? 1 : 0);
                const auto changed = Clock::now();
                long latency = -1;
                for (; Clock::now() - changed < 10s; tick += 100ms) {
                    std::this_thread::sleep_until(tick);
                    if (CTS() == (rts ? 1 : 0)) {
                        latency = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - changed).count());
                        break;
                    }
                }
                took.push_back(latency);
            }
            std::sort(took.begin(), took.end());
            const bool all = !took.empty() && took.front() >= 0;
            std::cout << "TOGGLE " << (took.empty() ? -1 : took[took.size() / 2]) << " " << (all ? took.back() : -1)
                      << std::endl;
        } else {
            std::cerr << "port-driver: no step " << step << std::endl;
            return 2;
        }
    }
    return 0;
}

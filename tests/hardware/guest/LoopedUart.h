// The guest's 16550, /dev/ttyS1, opened for driving its outputs and put
// into its internal loopback, where DTR drives DSR, RTS CTS, OUT1 RI and
// OUT2 DCD.
#ifndef HARDWARE_LOOPEDUART_H
#define HARDWARE_LOOPEDUART_H

#include "Report.h"

constexpr const char *LoopedUartDevice = "/dev/ttyS1";

// Its descriptor, or -1 with a failed check "open" in the report.
int openLoopedUart(Report &report);

#endif

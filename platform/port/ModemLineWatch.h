// The line watch of a serial device of this machine, over the system's own
// calls: each system's file (ModemLineWatch_linux.cpp,
// ModemLineWatch_windows.cpp) has its own.
#ifndef PORT_MODEMLINEWATCH_H
#define PORT_MODEMLINEWATCH_H

#include "LineWatch.h"

#include <QSerialPort>

#include <memory>

// Watches the device that an open port stands for, through a copy of its
// handle of the watch's own, so that the device may be closed while the
// watch is still being let go. Null where no copy can be made.
std::unique_ptr<LineWatch> watchModemLines(const QSerialPort &port);

#endif

// The line tester, comtest, started on the port of a row of the listing:
// the one beside this program, else the one on the PATH. It opens COM1, so
// for any other row its device is handed to it as COM1 for that run, in
// the variable the port library reads first (PORT_COM1); where the system
// has no such variable (Windows), only COM1's row can be tested.
#ifndef PORTSWINDOW_LINETESTER_H
#define PORTSWINDOW_LINETESTER_H

#include "PortListing.h"

#include <QString>

namespace LineTester {

// The program, or empty where there is none.
QString program();

// Whether the row's port can be tested so.
bool canTest(const PortRow &row);

// Starts it apart from this program, which may close while it runs; false,
// with why, when it did not start.
bool start(const PortRow &row, QString &why);

} // namespace LineTester

#endif

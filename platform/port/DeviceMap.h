// Which device stands behind a port name COMn. On Windows COMn is itself
// the device. Elsewhere the environment variable PORT_COMn names it (for
// example PORT_COM1=/dev/ttyUSB0); without one, COMn is /dev/ttyS(n-1).
// A variable that is set but empty maps the port to no device.
#ifndef PORT_DEVICEMAP_H
#define PORT_DEVICEMAP_H

#include <QString>

QString deviceForComPort(int number);

#endif

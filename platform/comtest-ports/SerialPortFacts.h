// What the system knows of a serial device of its list, as comtest-ports
// shows it: the facts Qt SerialPort's port information holds.
#ifndef COMTESTPORTS_SERIALPORTFACTS_H
#define COMTESTPORTS_SERIALPORTFACTS_H

#include <QString>

struct SerialPortFacts
{
    QString location;     // /dev/ttyUSB0 (Windows: COM7)
    QString usbId;        // "0403:6001", or empty
    QString manufacturer;
    QString description;
    QString serialNumber;
};

// A USB device's vendor and product IDs as shown: "0403:6001".
QString usbIdText(quint16 vendor, quint16 product);

#endif

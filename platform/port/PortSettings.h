// The settings text of OPENCOM: "COMn:speed,parity,data,stop", such as
// "COM1:9600,N,8,1". Parity is N, E, O, M or S; data bits 5 to 8; stop
// bits 1, 1.5 or 2.
#ifndef PORT_PORTSETTINGS_H
#define PORT_PORTSETTINGS_H

#include <QSerialPort>

#include <optional>
#include <string_view>

struct PortSettings
{
    int comNumber = 0;  // n of COMn, from 1
    qint32 baudRate = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Nothing for a text that is not exactly of that form.
std::optional<PortSettings> parsePortSettings(std::string_view text);

#endif

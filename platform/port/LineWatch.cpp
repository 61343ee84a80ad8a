#include "LineWatch.h"

const char *inputLineName(InputLine line)
{
    switch (line) {
    case InputLine::Cts: return "CTS";
    case InputLine::Dsr: return "DSR";
    case InputLine::Dcd: return "DCD";
    case InputLine::Ri: return "RI";
    }
    return "";
}

QSerialPort::PinoutSignal inputLineSignal(InputLine line)
{
    switch (line) {
    case InputLine::Cts: return QSerialPort::ClearToSendSignal;
    case InputLine::Dsr: return QSerialPort::DataSetReadySignal;
    case InputLine::Dcd: return QSerialPort::DataCarrierDetectSignal;
    case InputLine::Ri: return QSerialPort::RingIndicatorSignal;
    }
    return QSerialPort::NoSignal;
}

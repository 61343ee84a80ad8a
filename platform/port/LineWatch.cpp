/*
 * Names and QSerialPort signals for the four input lines, plus the count of RI edges between two
 * looks.
 */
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

std::uint32_t ringEdges(std::uint32_t trailing, bool before, bool after)
{
    // Each trailing edge implies a rise as well. For example, 2 trailing edges going from low to
    // high gives 5. High to low with none counted gives -1, which is raised to the one fall seen.
    const long long edges = 2LL * trailing + (after ? 1 : 0) - (before ? 1 : 0);
    if (before != after && edges < 1)
        return 1;
    return edges < 0 ? 0 : std::uint32_t(edges);
}

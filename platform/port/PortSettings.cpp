/*
 * Parses a port's line settings from text of the form port:speed,parity,data,stop, as in
 * "COM1:9600,N,8,1". take() splits the fields in order, and each field then goes to its own
 * parser. Any field that is missing or does not parse makes the whole text give nothing.
 */
#include "PortSettings.h"

#include "AsciiCase.h"
#include "ComPortName.h"
#include "DecimalNumber.h"

#include <limits>

namespace {

std::optional<QSerialPort::Parity> parseParity(std::string_view text)
{
    if (text.size() != 1)
        return std::nullopt;
    // One letter of any case: "n" and "N" both give NoParity, while "NO" fails on its length.
    switch (asciiUpper(text.front())) {
    case 'N':
        return QSerialPort::NoParity;
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    }
    return std::nullopt;
}

std::optional<QSerialPort::DataBits> parseDataBits(std::string_view text)
{
    // Together, the limit of 8 and the check against 5 accept only 5 to 8.
    const auto bits = parsePositiveNumber(text, 8);
    if (!bits || *bits < 5)
        return std::nullopt;
    return QSerialPort::DataBits(*bits);
}

std::optional<QSerialPort::StopBits> parseStopBits(std::string_view text)
{
    if (text == "1")
        return QSerialPort::OneStop;
    // Only these exact spellings count, so "1.0" and "1,5" are turned away.
    if (text == "1.5")
        return QSerialPort::OneAndHalfStop;
    if (text == "2")
        return QSerialPort::TwoStop;
    return std::nullopt;
}

// Splits off the text before the next separator; false if there is none.
bool take(std::string_view &text, char separator, std::string_view &field)
{
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return false;
    field = text.substr(0, at);
    text.remove_prefix(at + 1);
    return true;
}

} // namespace

std::optional<PortSettings> parsePortSettings(std::string_view text)
{
    std::string_view port, speed, parity, data;
    // The fields are split in order: the first ':' ends the port, and the next three commas end
    // speed, parity and data. The stop bits are whatever remains, so a fifth field stays in stop
    // and fails parseStopBits.
    if (!take(text, ':', port) || !take(text, ',', speed) || !take(text, ',', parity) || !take(text, ',', data))
        return std::nullopt;
    const std::string_view stop = text;

    const auto number = parseComPortName(port);
    // The speed must fit in a qint32.
    const auto baud = parsePositiveNumber(speed, std::numeric_limits<qint32>::max());
    const auto parityValue = parseParity(parity);
    const auto dataBits = parseDataBits(data);
    const auto stopBits = parseStopBits(stop);
    if (!number || !baud || !parityValue || !dataBits || !stopBits)
        return std::nullopt;
    return PortSettings{*number, *baud, *parityValue, *dataBits, *stopBits};
}

// The settings text of OPENCOM. The parser: a text it accepts is exactly
// the canonical spelling of what it read (letters in either case), and
// that spelling reads back the same. The entry point: with every port
// mapped to no device, any text goes the whole way to the open, which
// fails, with one line on standard error.
#include "ComPortName.h"
#include "LibraryOutput.h"
#include "NoDevices.h"
#include "PORTINC.h"
#include "PortSettings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string canonical(const PortSettings &settings)
{
    static const char parities[] = {'N', '?', 'E', 'O', 'S', 'M'}; // QSerialPort::Parity's values
    const char *stop = settings.stopBits == QSerialPort::OneStop          ? "1"
                       : settings.stopBits == QSerialPort::OneAndHalfStop ? "1.5"
                                                                          : "2";
    return "COM" + std::to_string(settings.comNumber) + ":" + std::to_string(settings.baudRate) + ","
           + parities[settings.parity] + "," + std::to_string(int(settings.dataBits)) + "," + stop;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char *what, std::string_view text)
{
    ::dprintf(2, "%s: \"%.*s\"\n", what, int(text.size()), text.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    mapComPortsToNoDevice(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (const auto settings = parsePortSettings(bytes)) {
        const std::string spelled = canonical(*settings);
        if (!sameIgnoringCase(spelled, bytes))
            fail("accepted a text that is not the spelling of its settings", bytes);
        const auto again = parsePortSettings(spelled);
        if (!again || canonical(*again) != spelled)
            fail("does not read back its own spelling", spelled);
        if (settings->comNumber < 1 || settings->comNumber > maxComPort || settings->baudRate < 1)
            fail("accepted a port or speed out of range", bytes);
    }

    // What a C caller passes: the text up to its first NUL.
    const std::string text(bytes);
    LibraryOutput output;
    if (OPENCOM(text.c_str()) != 0)
        output.fail(output.text(), "OPENCOM opened a port mapped to no device");
    if (output.checkedLines() != 1)
        output.fail(output.text(), "not one line for a port that did not open");
    return 0;
}

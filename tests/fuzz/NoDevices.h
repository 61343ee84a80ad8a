// Maps the port names COMfirst to COM256, all a settings text can name, to
// no device, so that an open of any of them fails without looking for one.
#ifndef FUZZ_NODEVICES_H
#define FUZZ_NODEVICES_H

#include <cstdlib>
#include <string>

inline void mapComPortsToNoDevice(int first)
{
    for (int number = first; number <= 256; ++number)
        ::setenv(("PORT_COM" + std::to_string(number)).c_str(), "", 1);
}

#endif

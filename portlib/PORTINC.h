// The entry points of the serial-port library "port" (PORT.DLL on Windows,
// libport.so elsewhere) that this program calls. The library is linked by
// name, so any build of it found first on the loader's path serves; ours
// is built in platform/port/.
#ifndef PORTINC_H
#define PORTINC_H

#include <cstdint>

#if defined(_WIN32)
#  define PORTCALL __stdcall
#  if defined(PORT_BUILDING_LIBRARY)
#    define PORTAPI __declspec(dllexport)
#  else
#    define PORTAPI __declspec(dllimport)
#  endif
#else
#  define PORTCALL
#  define PORTAPI __attribute__((visibility("default")))
#endif

extern "C" {

// Opens the port named by a settings text such as "COM1:9600,N,8,1".
// 0: the port did not open; any other value: it is open, and the calls
// below act on it.
PORTAPI std::int32_t PORTCALL OPENCOM(const char *Settings);

// 1 drives the output active, 0 inactive.
PORTAPI std::int32_t PORTCALL DTR(std::int32_t Value);
PORTAPI std::int32_t PORTCALL RTS(std::int32_t Value);

// 1 when the input is active.
PORTAPI std::int32_t PORTCALL CTS();
PORTAPI std::int32_t PORTCALL DSR();
PORTAPI std::int32_t PORTCALL DCD();
PORTAPI std::int32_t PORTCALL RI();

}

#endif

// Control of the test build of the port library from inside the process
// that loaded it.
#ifndef FAKEPORT_H
#define FAKEPORT_H

#include "FakePortState.h"

// Used only from within the process on Linux; Windows builds leave them out.
#if defined(_WIN32)
#  define FAKEPORT_API
#else
#  define FAKEPORT_API __attribute__((visibility("default")))
#endif

extern "C" {

FAKEPORT_API fakeport::State *FAKEPORT_STATE();

// Called after each entry point has recorded its call, before it returns.
using FakePortHook = void (*)(int entry, void *context);
FAKEPORT_API void FAKEPORT_ONCALL(FakePortHook hook, void *context);

}

#endif

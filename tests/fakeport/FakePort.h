// Control of the test build of the port library from inside the process
// that loaded it.
#ifndef FAKEPORT_H
#define FAKEPORT_H

#include "FakePortState.h"

extern "C" {

__attribute__((visibility("default"))) fakeport::State *FAKEPORT_STATE();

// Called after each entry point has recorded its call, before it returns.
using FakePortHook = void (*)(int entry, void *context);
__attribute__((visibility("default"))) void FAKEPORT_ONCALL(FakePortHook hook, void *context);

}

#endif

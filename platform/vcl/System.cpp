#include "System.h"

#include "TApplication.h"

#include <cstdlib>

void Halt(int ExitCode)
{
    Application->Shutdown();
    std::exit(ExitCode);
}

/*
 * Shuts the application down, then exits the process with ExitCode.
 */
#include "System.h"

#include "TApplication.h"

#include <cstdlib>

void Halt(int ExitCode)
{
    Application->shutdown();
    std::exit(ExitCode);
}

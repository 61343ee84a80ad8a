#include "System.hpp"

#include "TApplication.hpp"

#include <cstdlib>

void Halt(int ExitCode)
{
    Application->Shutdown();
    std::exit(ExitCode);
}

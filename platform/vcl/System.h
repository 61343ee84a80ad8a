#ifndef VCL_SYSTEM_H
#define VCL_SYSTEM_H

// Ends the process at once, after the platform's orderly shutdown: the
// application's windows and the toolkit are taken down first.
[[noreturn]] void Halt(int ExitCode);

#endif

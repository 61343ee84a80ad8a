#ifndef VCL_SYSTEM_HPP
#define VCL_SYSTEM_HPP

// Ends the process at once, after the platform's orderly shutdown: the
// application's windows and the toolkit are taken down first.
[[noreturn]] void Halt(int ExitCode);

#endif

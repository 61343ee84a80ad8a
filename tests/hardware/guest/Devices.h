// Device nodes as this process sees them: whether one is there, and which
// of this process's descriptors are open on one.
#ifndef HARDWARE_DEVICES_H
#define HARDWARE_DEVICES_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

bool pathExists(const std::string &path);

// Waits up to timeout for path to be there (or gone); false if it was not.
bool waitForPath(const std::string &path, bool present, std::chrono::milliseconds timeout);

// The numbers of this process's descriptors open on device, including one
// whose node has gone since.
std::vector<int> descriptorsOn(const std::string &device);

// The one descriptor of this process on device: the library's, when the
// library is the only code here that opens it. Nothing unless exactly one.
std::optional<int> onlyDescriptorOn(const std::string &device);

#endif

/*
 * Looks up device nodes with stat and finds this process's open descriptors by reading each link
 * in /proc/self/fd; waitForPath repeats pathExists through waitFor until it gives the wanted
 * answer or the timeout passes.
 */
#include "Devices.h"

#include "Waiting.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

bool pathExists(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool waitForPath(const std::string &path, bool present, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return pathExists(path) == present; }, timeout);
}

std::vector<int> descriptorsOn(const std::string &device)
{
    std::vector<int> found;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return found;
    // Once a node is removed, the link reads as its path with " (deleted)" after it, so a
    // descriptor left open on a pulled device still counts.
    const std::string gone = device + " (deleted)";
    while (const dirent *entry = ::readdir(dir)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        // readlink adds no terminator, so the returned length alone gives the path's size.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const std::string path(target, size_t(length));
        if (path == device || path == gone)
            found.push_back(std::atoi(entry->d_name));
    }
    ::closedir(dir);
    return found;
}

std::optional<int> onlyDescriptorOn(const std::string &device)
{
    const std::vector<int> found = descriptorsOn(device);
    if (found.size() != 1)
        return std::nullopt;
    return found.front();
}

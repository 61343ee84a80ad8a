// A file's bytes up to a limit, read without ever blocking on what is not
// a file (a FIFO, a device): one implementation a system
// (BoundedRead_linux.cpp, BoundedRead_windows.cpp).
#ifndef PORT_BOUNDEDREAD_H
#define PORT_BOUNDEDREAD_H

#include <QString>

#include <cstddef>
#include <string>

enum class ReadOutcome { Missing, Read, Failed };

// Missing when nothing is there; Failed, with the reason in why, for what
// is there but is no file or cannot be read.
ReadOutcome readAtMost(const QString &path, std::size_t limit, std::string &bytes, QString &why);

#endif

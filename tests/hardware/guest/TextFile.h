// A file's whole text, as a scenario reads what a program wrote; empty
// when it cannot be read.
#ifndef HARDWARE_TEXTFILE_H
#define HARDWARE_TEXTFILE_H

#include <string>

std::string fileText(const std::string &path);

#endif

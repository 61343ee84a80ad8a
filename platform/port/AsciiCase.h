// Port names and settings are ASCII: their letters are compared without
// the locale's say in what a letter is.
#ifndef PORT_ASCIICASE_H
#define PORT_ASCIICASE_H

inline char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

#endif

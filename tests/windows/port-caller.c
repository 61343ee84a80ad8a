/* Loads port.dll by name and calls its entry points as a foreign caller
 * would: found with GetProcAddress under their plain names, called through
 * __stdcall pointers with 32-bit integers, nothing of the library's own
 * headers used. Each argument is one call, in order:
 *
 *   OPENCOM=TEXT   OPENCOM with that settings text
 *   OPENCOM        OPENCOM with a null pointer
 *   DTR=N, RTS=N   with the 32-bit integer N
 *   CTS, DSR, DCD, RI
 *
 * and prints "NAME RESULT" for it. Two more steps let a test act on the
 * port between calls:
 *
 *   WAIT           prints "WAIT" and waits for a line on standard input
 *   POLL=MS        reads CTS, DSR, DCD and RI every 100 ms for MS
 *                  milliseconds, as the tool does, and prints "POLL" and
 *                  the reads that were not 0
 *
 * Exit status 0 when every call was made, 2 when the library or an entry
 * point is missing or an argument is bad. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t(__stdcall *OpenFunction)(const char *settings);
typedef int32_t(__stdcall *DriveFunction)(int32_t value);
typedef int32_t(__stdcall *ReadFunction)(void);

static FARPROC entry(HMODULE library, const char *name)
{
    FARPROC found = GetProcAddress(library, name);
    if (!found) {
        fprintf(stderr, "port.dll has no entry point %s\n", name);
        exit(2);
    }
    return found;
}

int main(int argc, char **argv)
{
    HMODULE library = LoadLibraryA("port.dll");
    if (!library) {
        fprintf(stderr, "LoadLibrary(port.dll) failed: error %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        char name[16];
        const char *equals = strchr(argv[i], '=');
        const size_t length = equals ? (size_t)(equals - argv[i]) : strlen(argv[i]);
        if (length >= sizeof name) {
            fprintf(stderr, "bad call: %s\n", argv[i]);
            return 2;
        }
        memcpy(name, argv[i], length);
        name[length] = '\0';
        const char *value = equals ? equals + 1 : NULL;

        if (strcmp(name, "WAIT") == 0 && !value) {
            char line[64];
            printf("WAIT\n");
            fflush(stdout);
            if (!fgets(line, sizeof line, stdin)) {
                fprintf(stderr, "no line to go on\n");
                return 2;
            }
            continue;
        }
        if (strcmp(name, "POLL") == 0 && value) {
            static const char *const lines[] = {"CTS", "DSR", "DCD", "RI"};
            ReadFunction reads[4];
            for (int line = 0; line < 4; ++line)
                reads[line] = (ReadFunction)(void (*)(void))entry(library, lines[line]);
            printf("POLL");
            for (long elapsed = 0; elapsed < strtol(value, NULL, 10); elapsed += 100) {
                for (int line = 0; line < 4; ++line) {
                    const int32_t read = reads[line]();
                    if (read != 0)
                        printf(" %s=%ld", lines[line], (long)read);
                }
                Sleep(100);
            }
            printf("\n");
            fflush(stdout);
            continue;
        }

        int32_t result;
        if (strcmp(name, "OPENCOM") == 0) {
            result = ((OpenFunction)(void (*)(void))entry(library, name))(value);
        } else if (strcmp(name, "DTR") == 0 || strcmp(name, "RTS") == 0) {
            if (!value) {
                fprintf(stderr, "%s needs a value\n", name);
                return 2;
            }
            result = ((DriveFunction)(void (*)(void))entry(library, name))((int32_t)strtol(value, NULL, 10));
        } else if (!value && (strcmp(name, "CTS") == 0 || strcmp(name, "DSR") == 0 || strcmp(name, "DCD") == 0
                              || strcmp(name, "RI") == 0)) {
            result = ((ReadFunction)(void (*)(void))entry(library, name))();
        } else {
            fprintf(stderr, "bad call: %s\n", argv[i]);
            return 2;
        }
        printf("%s %ld\n", name, (long)result);
        fflush(stdout);
    }
    return 0;
}

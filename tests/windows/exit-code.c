/* Runs a program and says its own exit code as Windows gives it
 * (GetExitCodeProcess), for the tests under Wine, where the Unix status of
 * a Windows program can be the wine server's kill at its end rather than
 * the program's own:
 *
 *   exit-code FILE PROGRAM [ARGUMENT...]
 *       starts PROGRAM with the arguments and this program's standard
 *       handles, waits for it to end, and writes its exit code in decimal
 *       to FILE, then ends with 0; ends with 2, the reason on standard
 *       error, when PROGRAM does not start
 *
 * PROGRAM's command line is this one's from PROGRAM on, as it was given.
 */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

/* The command line past its first count arguments, quoted as Windows
 * quotes them (a quoted part may hold blanks). */
static const wchar_t *after(const wchar_t *line, int count)
{
    for (int i = 0; i < count; ++i) {
        int quoted = 0;
        while (*line == L' ' || *line == L'\t')
            ++line;
        for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
            if (*line == L'"')
                quoted = !quoted;
        }
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: exit-code FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    wchar_t *command = _wcsdup(after(GetCommandLineW(), 2));
    STARTUPINFOW startup = {
        .cb = sizeof startup,
        .dwFlags = STARTF_USESTDHANDLES,
        .hStdInput = GetStdHandle(STD_INPUT_HANDLE),
        .hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE),
        .hStdError = GetStdHandle(STD_ERROR_HANDLE),
    };
    PROCESS_INFORMATION process;
    if (!command || !CreateProcessW(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fwprintf(stderr, L"exit-code: %ls did not start: error %lu\n", argv[2], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    FILE *file = _wfopen(argv[1], L"w");
    if (!file || fprintf(file, "%lu\n", code) < 0 || fclose(file) != 0) {
        fwprintf(stderr, L"exit-code: cannot write %ls\n", argv[1]);
        return 2;
    }
    return 0;
}

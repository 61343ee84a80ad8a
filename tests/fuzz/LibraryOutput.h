// What the port library writes on standard error, caught in memory while a
// target calls it, and the rule those lines keep: each is whole, begins
// with "port: " and carries no control character, whatever text a caller
// passed, so that it can neither split nor steer a terminal or a log.
#ifndef FUZZ_LIBRARYOUTPUT_H
#define FUZZ_LIBRARYOUTPUT_H

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

class LibraryOutput
{
public:
    // The library writes through the C library's stderr; the sanitizers
    // write straight to descriptor 2 and so still reach the terminal.
    LibraryOutput() : saved_(stderr), caught_(::open_memstream(&buffer_, &size_))
    {
        if (!caught_)
            std::abort();
        stderr = caught_;
    }
    ~LibraryOutput()
    {
        stderr = saved_;
        std::fclose(caught_);
        std::free(buffer_);
    }
    LibraryOutput(const LibraryOutput &) = delete;
    LibraryOutput &operator=(const LibraryOutput &) = delete;

    std::string text()
    {
        std::fflush(caught_);
        return std::string(buffer_, size_);
    }

    // Its lines, after checking each; aborts, showing the output, on one
    // that breaks the rule.
    int checkedLines()
    {
        const std::string all = text();
        int lines = 0;
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = all.find('\n', start);
            if (end == std::string::npos)
                fail(all, "a line without its end");
            const QString line = QString::fromUtf8(all.data() + start, qsizetype(end - start));
            if (!line.startsWith(QLatin1String("port: ")))
                fail(all, "a line not of the library's");
            for (const QChar c : line) {
                if (c.category() == QChar::Other_Control)
                    fail(all, "a control character in a line");
            }
            ++lines;
            start = end + 1;
        }
        return lines;
    }

    [[noreturn]] void fail(const std::string &all, const char *what)
    {
        stderr = saved_;
        std::fprintf(stderr, "port library output broke its rule (%s):\n", what);
        for (const char c : all)
            std::fprintf(stderr, (c >= 0x20 && c < 0x7f) || c == '\n' ? "%c" : "\\x%02x", (unsigned char)c);
        std::fprintf(stderr, "\n");
        std::abort();
    }

private:
    FILE *saved_;
    char *buffer_ = nullptr;
    std::size_t size_ = 0;
    FILE *caught_;
};

#endif

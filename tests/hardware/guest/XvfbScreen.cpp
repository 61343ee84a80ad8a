/*
 * Maps Xvfb's screen file read-only and shared, so every read sees what the server has drawn
 * since. It checks the XWD header once and keeps a pointer to the first pixel, with the row stride
 * and the pixel size. crop and firstLitPixel read through pixel, which checks no bounds itself.
 * The mapping lasts until destruction.
 */
#include "XvfbScreen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The XWD header: 25 32-bit big-endian fields, then the window name, then
// ncolors colour entries of 12 bytes, then the pixels.
enum HeaderField {
    HeaderSize = 0,
    FileVersion = 1,
    PixmapWidth = 4,
    PixmapHeight = 5,
    BitsPerPixel = 11,
    BytesPerLine = 12,
    ColourCount = 19,
    FieldCount = 25,
};

std::uint32_t field(const unsigned char *header, int index)
{
    const unsigned char *at = header + 4 * index;
    // Big-endian: the bytes 00 00 04 00 give 1024.
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

} // namespace

XvfbScreen::~XvfbScreen()
{
    if (mapping_)
        ::munmap(mapping_, length_);
}

bool XvfbScreen::map(const std::string &directory)
{
    // Once mapped, later calls return at once without reading the file again.
    if (mapping_)
        return true;
    const int fd = ::open((directory + "/Xvfb_screen0").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    void *mapping = MAP_FAILED;
    // The file must hold all 25 fields (100 bytes) before any is read. The descriptor can be
    // closed after mmap, because the mapping stays valid.
    if (::fstat(fd, &info) == 0 && info.st_size >= 4 * FieldCount)
        mapping = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapping == MAP_FAILED)
        return false;
    const auto *header = static_cast<const unsigned char *>(mapping);
    const std::size_t length = size_t(info.st_size);
    // The header size includes the window name. For example, a header of 108 bytes and 2 colours
    // put the pixels at 108 + 24 = 132.
    const std::size_t offset = field(header, HeaderSize) + 12 * std::size_t(field(header, ColourCount));
    const int width = int(field(header, PixmapWidth));
    const int height = int(field(header, PixmapHeight));
    const int bytesPerLine = int(field(header, BytesPerLine));
    const int bitsPerPixel = int(field(header, BitsPerPixel));
    // Only version 7 with whole-byte pixels is taken, and every row must lie inside the file.
    if (field(header, FileVersion) != 7 || bitsPerPixel % 8 != 0 || bitsPerPixel == 0 || width <= 0 || height <= 0
        || offset + std::size_t(bytesPerLine) * std::size_t(height) > length) {
        ::munmap(mapping, length);
        return false;
    }
    mapping_ = mapping;
    length_ = length;
    pixels_ = header + offset;
    width_ = width;
    height_ = height;
    bytesPerPixel_ = bitsPerPixel / 8;
    bytesPerLine_ = bytesPerLine;
    return true;
}

const unsigned char *XvfbScreen::pixel(int x, int y) const
{
    return pixels_ + std::size_t(y) * std::size_t(bytesPerLine_) + std::size_t(x) * std::size_t(bytesPerPixel_);
}

std::string XvfbScreen::crop(int x, int y, int width, int height) const
{
    std::string bytes;
    // Returns empty when nothing is mapped or the rectangle leaves the screen. For example, x 1000
    // and width 30 on a 1024-wide screen reach 1030.
    if (!pixels_ || x < 0 || y < 0 || x + width > width_ || y + height > height_)
        return bytes;
    for (int row = y; row < y + height; ++row)
        bytes.append(reinterpret_cast<const char *>(pixel(x, row)), std::size_t(width * bytesPerPixel_));
    return bytes;
}

std::optional<XvfbScreen::Point> XvfbScreen::firstLitPixel() const
{
    for (int y = 0; pixels_ && y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const unsigned char *at = pixel(x, y);
            for (int byte = 0; byte < bytesPerPixel_; ++byte) {
                // Any nonzero byte of the pixel counts as lit, scanning row by row.
                if (at[byte] != 0)
                    return Point{x, y};
            }
        }
    }
    return std::nullopt;
}

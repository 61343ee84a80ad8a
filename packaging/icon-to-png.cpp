// Writes the program's icon as a PNG, for desktops that look icons up in a
// theme rather than in the executable.
//
//   icon-to-png SOURCE.ico SIZE TARGET.png [SCALED_SIZE]
//
// takes the SIZE x SIZE image of the icon and writes it as it is, or scaled
// to SCALED_SIZE x SCALED_SIZE without smoothing: each pixel of the picture
// becomes a block of pixels of its own colour, so a larger icon stays as
// sharp as the one drawn.
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: icon-to-png SOURCE.ico SIZE TARGET.png [SCALED_SIZE]\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    const int scaledSize = argc == 5 ? std::atoi(argv[4]) : size;
    if (size <= 0 || scaledSize <= 0) {
        std::fprintf(stderr, "icon-to-png: sizes must be positive\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    // An icon file may hold several images; take the one of the size asked
    // for rather than scaling another, so the pixels stay those drawn.
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        if (image.width() == size && image.height() == size) {
            const QImage written = scaledSize == size
                ? image
                : image.scaled(scaledSize, scaledSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            if (!written.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
                std::fprintf(stderr, "%s: cannot write\n", argv[3]);
                return 1;
            }
            return 0;
        }
    } while (reader.jumpToNextImage());
    std::fprintf(stderr, "%s: no %d x %d image (%s)\n", argv[1], size, size,
                 qPrintable(reader.errorString()));
    return 1;
}

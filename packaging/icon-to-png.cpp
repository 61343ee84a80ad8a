// Writes the program's icon as a PNG of a given size, for desktops that
// look icons up in a theme rather than in the executable.
//
//   icon-to-png SOURCE.ico SIZE TARGET.png
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon-to-png SOURCE.ico SIZE TARGET.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    // An icon file may hold several images; take the one of the size asked
    // for rather than scaling another, so the pixels stay those drawn.
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        if (image.width() == size && image.height() == size) {
            if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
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

// A second floor: the bare window with one line of text in the line
// tester's label font, i.e. what the toolkit costs as soon as it draws any
// text (the font database and one face), which an empty window never pays.
//
//   label-window           the window alone
//   label-window DEVICE    the same, reading the modem status of DEVICE
//                          once for each line shown every 100 ms from a
//                          QTimer: the least a Qt program that polls the
//                          lines can cost (on a pseudo-terminal each read
//                          fails, but the system call is made all the same)
#include "ModemLines.h"
#include "ModemStatus.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
    QWidget window;
    // As the bare window; the label is the line tester's first.
    const modemlines::Place &outer = modemlines::window;
    window.setGeometry(outer.left + 1, outer.top + 20, outer.width - 2, outer.height - 25);
    window.setWindowTitle(QStringLiteral("one label"));
    const modemlines::Line &first = modemlines::lines[0];
    QLabel label(QString::fromUtf8(first.caption), &window);
    QFont font(QStringLiteral("Calibri"));
    font.setPixelSize(16);
    label.setFont(font);
    label.move(first.nameLabel.at.left, first.nameLabel.at.top);

    QTimer poll;
    if (argc > 1) {
        const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            std::perror(argv[1]);
            return 1;
        }
        QObject::connect(&poll, &QTimer::timeout, [fd] { readModemStatus(fd); });
        poll.start(100);
    }
    window.show();
    return QApplication::exec();
}

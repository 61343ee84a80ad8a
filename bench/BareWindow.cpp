// The floor for the benchmarks: what the toolkit alone costs to show one
// empty window of the line tester's size and place, and to keep it open.
#include "ModemLines.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    // The line tester's outer place and size, as laid out, under a frame of
    // 1, 1, 20, 5 (openbox); the inside is what a program asks for.
    const modemlines::Place &outer = modemlines::window;
    window.setGeometry(outer.left + 1, outer.top + 20, outer.width - 2, outer.height - 25);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.show();
    return QApplication::exec();
}

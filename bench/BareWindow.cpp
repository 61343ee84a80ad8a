// The floor for the benchmarks: what the toolkit alone costs to show one
// empty window of the line tester's size and place, and to keep it open.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    // The line tester's outer size is 571 x 314 under a frame of 1, 1, 20, 5
    // (openbox); the inside is what a program asks for.
    window.setGeometry(192 + 1, 124 + 20, 571 - 2, 314 - 25);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.show();
    return QApplication::exec();
}

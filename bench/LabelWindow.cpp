// A second floor: the bare window with one line of text in the line
// tester's label font, i.e. what the toolkit costs as soon as it draws any
// text (the font database and one face), which an empty window never pays.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
    QWidget window;
    window.setGeometry(192 + 1, 124 + 20, 571 - 2, 314 - 25);
    window.setWindowTitle(QStringLiteral("one label"));
    QLabel label(QStringLiteral("CTS (vývod 8/9)"), &window);
    QFont font(QStringLiteral("Calibri"));
    font.setPixelSize(16);
    label.setFont(font);
    label.move(192, 80);
    window.show();
    return QApplication::exec();
}

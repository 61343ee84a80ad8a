// comtest-ports-window: the "COM ports" window, the device manager's view
// of the serial ports on the tool's home platform. It reads no command line
// beyond Qt's own options.
#include "PortsWindow.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

namespace {

// Its own texts in the user's language, found beside the program (a build
// tree, the Windows release) or where an installed tree keeps them; Qt's
// own texts (standard buttons, a text field's menu) from Qt's translations.
void translate(QApplication &application)
{
    const QString here = QCoreApplication::applicationDirPath();
    auto *own = new QTranslator(&application);
    for (const QString &folder : {here + QStringLiteral("/translations"),
                                  here + QStringLiteral("/../share/comtest/translations")}) {
        if (own->load(QLocale(), QStringLiteral("comtest-ports-window"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(own);
            break;
        }
    }
    auto *qt = new QTranslator(&application);
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath), here + QStringLiteral("/translations")}) {
        if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(qt);
            break;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    auto *toolkit = new QApplication(argc, argv);
    QApplication &application = *toolkit;
    // The menu entry's name, which a Wayland compositor takes as the
    // application's, for its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("comtest-ports-window"));
    QImageReader icon(QStringLiteral(":/MAINICON.xpm"), "xpm");
    if (icon.canRead())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    translate(application);
    int status = 0;
    {
        PortsWindow window;
        window.show();
        status = QApplication::exec();
    }
    // Qt's Wayland plugin can wait for ever for one of its threads as it
    // goes down (as platform/vcl/TApplication.cpp says): there the process
    // ends with the toolkit still up, its window gone.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        delete toolkit;
    return status;
}

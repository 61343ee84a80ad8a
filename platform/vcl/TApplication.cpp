#include "TApplication.h"

#include "Accessibility.h"
#include "Graphics.h"
#include "ToolkitPlatform.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <cstdlib>

namespace {

TApplication theApplication;

bool toolkitTeardownMayHang()
{
    // Qt's Wayland plugin stops its two event-reading threads one after the
    // other when it goes down. If the first ends while a read it had
    // prepared is still pending, the second waits in libwayland for that
    // read for ever, and the process hangs after its window has closed,
    // holding the port open; the slower the machine, the likelier. Nothing
    // of the toolkit's teardown is needed at the end of the process.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

TApplication *const Application = &theApplication;

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    shutdown();
}

void TApplication::Initialize(const char *programName)
{
    if (toolkit_)
        return;
    programName_ = programName ? programName : "";
    platform_ = toolkitPlatform();
    argc_ = 0;
    argv_[argc_++] = programName_.data();
    if (!platform_.empty()) {
        argv_[argc_++] = platformOption_.data();
        argv_[argc_++] = platform_.data();
    }
    argv_[argc_] = nullptr;
    toolkit_ = std::make_unique<QApplication>(argc_, argv_);
    Graphics::registerFontSubstitutes();
    registerAccessibleComponents();
    // The program's icon, when it carries one, marks all its windows. It is
    // read as the XPM it is: left to find the format, the toolkit would
    // first load every image plugin to ask whether one reads it instead.
    const QString icon = QStringLiteral(":/MAINICON.xpm");
    if (QFile::exists(icon)) {
        QImageReader reader(icon, "xpm");
        reader.setAutoDetectImageFormat(false);
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(reader.read())));
    }
}

void TApplication::addForm(TForm *form)
{
    // Owned from the start, so that an end called from OnCreate takes it
    // down with the rest.
    forms_.emplace_back(form);
    form->completeCreation();
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::Run()
{
    if (mainForm_) {
        mainForm_->show();
        QApplication::exec();
    }
    shutdown();
}

void TApplication::shutdown()
{
    for (QPointer<TForm> &form : forms_)
        delete form.data();
    forms_.clear();
    if (toolkit_ && toolkitTeardownMayHang()) {
        // The windows are gone; the process ends with the toolkit still up,
        // where Qt's own instance pointer still reaches it.
        static_cast<void>(toolkit_.release());
        return;
    }
    toolkit_.reset();
}

void Halt(int ExitCode)
{
    Application->shutdown();
    std::exit(ExitCode);
}

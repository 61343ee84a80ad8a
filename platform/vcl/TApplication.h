// The application object: owns the toolkit and the forms for the life of
// the process; its first form is the main window.
#ifndef VCL_TAPPLICATION_H
#define VCL_TAPPLICATION_H

#include "TForm.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QApplication;

class TApplication
{
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Starts the toolkit. Only the program's own name is handed to it (the
    // program reads no command line), and the window system to start on
    // where the desktop offers a choice (ToolkitPlatform.h).
    void Initialize(const char *programName);

    // Creates a form of class T, which builds itself from its stored layout
    // and raises its OnCreate. Reference is set before OnCreate runs.
    template <class T>
    void CreateForm(T *&Reference)
    {
        T *form = new T;
        Reference = form;
        addForm(form);
    }

    // Shows the main window and runs the event loop until it is closed,
    // then shuts down.
    void Run();

    // Destroys the forms and then the toolkit, but for a toolkit whose own
    // teardown may hang, which is left to go with the process. Safe to call
    // more than once.
    void shutdown();

    TForm *mainForm() const { return mainForm_; }

private:
    void addForm(TForm *form);

    std::string programName_;
    std::string platformOption_ = "-platform";
    std::string platform_;
    char *argv_[4] = {};
    int argc_ = 0;
    std::unique_ptr<QApplication> toolkit_;
    std::vector<QPointer<TForm>> forms_;
    QPointer<TForm> mainForm_;
};

extern TApplication *const Application;

// Ends the process at once, after the platform's orderly shutdown: the
// application's windows and the toolkit are taken down first (see
// TApplication::shutdown).
[[noreturn]] void Halt(int ExitCode);

#endif

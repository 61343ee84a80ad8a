#include "Dialogs.h"

#include "WindowFrame.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <utility>
#include <vector>

namespace {

struct DialogKind
{
    QMessageBox::Icon icon;
    const char *title;
};

DialogKind kindOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return {QMessageBox::Warning, "Warning"};
    case mtError:
        return {QMessageBox::Critical, "Error"};
    case mtInformation:
        return {QMessageBox::Information, "Information"};
    case mtConfirmation:
        return {QMessageBox::Question, "Confirm"};
    case mtCustom:
        break;
    }
    return {QMessageBox::NoIcon, ""};
}

struct ButtonKind
{
    TMsgDlgBtn button;
    const char *text;
    QMessageBox::ButtonRole role;
    TModalResult result;
};

const ButtonKind buttonKinds[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
};

// A message box that stands in the middle of its screen, frame included.
class CentredMessageBox : public QMessageBox
{
public:
    CentredMessageBox(Icon icon, const QString &title, const QString &text)
        : QMessageBox(icon, title, text), frame_(this)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // settles the box's size
        centre();
    }

    bool event(QEvent *event) override
    {
        // Again once the frame is known, and whenever the box changes size:
        // the user cannot resize it, so that is the box settling.
        if (frame_.becameKnown(event) || (event->type() == QEvent::Resize && isVisible()))
            centre();
        return QMessageBox::event(event);
    }

private:
    void centre()
    {
        const QMargins frame = frame_.margins();
        const QSize outer = size().grownBy(frame);
        const QRect screen = this->screen()->geometry();
        move(screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2);
    }

    WindowFrame frame_;
};

} // namespace

int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx: no help here*/)
{
    const DialogKind kind = kindOf(DlgType);
    CentredMessageBox box(kind.icon, QString::fromLatin1(kind.title), Msg);

    std::vector<std::pair<QPushButton *, TModalResult>> buttons;
    QPushButton *escape = nullptr;
    for (const ButtonKind &button : buttonKinds) {
        if (!Buttons.testFlag(button.button))
            continue;
        QPushButton *pushButton = box.addButton(QString::fromLatin1(button.text), button.role);
        buttons.emplace_back(pushButton, button.result);
        if (button.button == mbCancel || (button.button == mbNo && !escape))
            escape = pushButton;
    }
    if (buttons.empty())
        buttons.emplace_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mrOk);
    box.setDefaultButton(buttons.front().first);
    // Esc and the window's close button answer Cancel or No where the dialog
    // has one, else its only choice.
    box.setEscapeButton(escape ? escape : buttons.front().first);

    box.exec();
    for (const auto &[pushButton, result] : buttons) {
        if (box.clickedButton() == pushButton)
            return result;
    }
    return mrNone;
}

#include "Dialogs.h"

#include "WindowFrame.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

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
        // Again whenever the frame is known anew, and whenever the box
        // changes size: the user cannot resize it, so that is the box
        // settling.
        if (frame_.changed(event) || (event->type() == QEvent::Resize && isVisible()))
            centre();
        return QMessageBox::event(event);
    }

private:
    void centre()
    {
        const QSize outer = size().grownBy(frame_.margins());
        const QRect screen = this->screen()->geometry();
        frame_.moveOuterCornerTo(QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                                        screen.y() + (screen.height() - outer.height()) / 2));
    }

    WindowFrame frame_;
};

} // namespace

int MessageDlg(const QString &Msg, TMsgDlgType /*DlgType: one kind*/, TMsgDlgButtons /*Buttons: one*/,
               int /*HelpCtx: no help here*/)
{
    CentredMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), Msg);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    box.setDefaultButton(yes);
    // Esc and the window's close button give the only answer there is.
    box.setEscapeButton(yes);
    box.exec();
    return mrYes;
}

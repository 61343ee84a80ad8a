// The standard modal message dialog, of the one kind and with the one
// button that programs here use.
#ifndef VCL_DIALOGS_H
#define VCL_DIALOGS_H

#include <QFlags>
#include <QString>

enum TMsgDlgType { mtConfirmation };

enum TMsgDlgBtn { mbYes = 0x1 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

enum TModalResult { mrYes = 6 };

// Shows Msg as a confirmation, centred on the screen: the question icon,
// the title "Confirm" and one button, "&Yes", which is the default and
// also what Esc and closing the dialog answer. Returns the answer once the
// dialog is dismissed.
int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

#endif

// The standard modal message dialog.
#ifndef VCL_DIALOGS_H
#define VCL_DIALOGS_H

#include <QFlags>
#include <QString>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Shows Msg centred on the screen, titled and marked after its type, with
// the given buttons, the first of which is the default. Esc and closing the
// dialog answer Cancel or No where offered, else the first button. Returns
// the answer.
int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

#endif

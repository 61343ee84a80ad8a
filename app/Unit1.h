// The main window: the four modem-status inputs of COM1, each beside the
// line's name and its pin on the 9-pin connector.
#ifndef Unit1H
#define Unit1H

#include "Classes.h"
#include "TForm.h"
#include "TLabel.h"
#include "TTimer.h"

class TForm1 : public TForm
{
    Q_OBJECT
    Q_CLASSINFO("Layout", ":/Unit1.dfm")
    Q_PROPERTY(TTimer *Timer1 MEMBER Timer1)
    Q_PROPERTY(TLabel *Label1 MEMBER Label1)
    Q_PROPERTY(TLabel *Label2 MEMBER Label2)
    Q_PROPERTY(TLabel *Label3 MEMBER Label3)
    Q_PROPERTY(TLabel *Label4 MEMBER Label4)
    Q_PROPERTY(TLabel *Label5 MEMBER Label5)
    Q_PROPERTY(TLabel *Label6 MEMBER Label6)
    Q_PROPERTY(TLabel *Label7 MEMBER Label7)
    Q_PROPERTY(TLabel *Label8 MEMBER Label8)

public:
    TTimer *Timer1 = nullptr;
    TLabel *Label1 = nullptr;
    TLabel *Label2 = nullptr;
    TLabel *Label3 = nullptr;
    TLabel *Label4 = nullptr;
    TLabel *Label5 = nullptr;
    TLabel *Label6 = nullptr;
    TLabel *Label7 = nullptr;
    TLabel *Label8 = nullptr;

    Q_INVOKABLE void FormCreate(TObject *Sender);
    Q_INVOKABLE void Timer1Timer(TObject *Sender);
};

#endif

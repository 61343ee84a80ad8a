#include "Unit1.h"

#include "AnsiString.h"
#include "Dialogs.h"
#include "PORTINC.h"
#include "TApplication.h"

namespace {

const char PortSettings[] = "COM1:9600,N,8,1";

// Windows-1250, as the program has always carried it.
const char OpenFailedMessage[] =
    "Chyba p\xF8i otev\xEDr\xE1n\xED seriov\xE9ho portu COM1, program bude ukon\xE8"
    "en";

// Only a result of exactly 1 is an active line.
QString LineText(std::int32_t result)
{
    return result == 1 ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void TForm1::FormCreate(TObject * /*Sender*/)
{
    if (OPENCOM(PortSettings) == 0) {
        MessageDlg(AnsiToString(OpenFailedMessage), mtConfirmation, mbYes, 0);
        Halt(0);
    }
    DTR(1);
    RTS(1);
}

void TForm1::Timer1Timer(TObject * /*Sender*/)
{
    Label5->SetCaption(LineText(CTS()));
    Label6->SetCaption(LineText(DSR()));
    Label7->SetCaption(LineText(DCD()));
    Label8->SetCaption(LineText(RI()));
}

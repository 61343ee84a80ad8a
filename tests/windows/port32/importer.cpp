// Calls every entry point through PORTINC.h, so that the link resolves each
// through the import library, as the tool's does.
#include "PORTINC.h"

int main()
{
    if (OPENCOM("COM1:9600,N,8,1") == 0)
        return 1;
    DTR(1);
    RTS(1);
    return CTS() + DSR() + DCD() + RI();
}

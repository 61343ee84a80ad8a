/*
 * Sets up the application, creates the main window, then runs until it ends.
 */
#include "TApplication.h"
#include "Unit1.h"

int main(int, char *argv[])
{
    Application->Initialize(argv[0]);
    TForm1 *Form1 = nullptr;
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}

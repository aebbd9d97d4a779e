// The entry of rowdesk: the application object, the main window, the event
// loop. A failure while the window is created ends the program with the
// last-chance report and exit code 1; closing the window ends it with 0.
#include "ui/application/TApplication.h"
#include "window/Unit1.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    return TApplication::WithLastChance([] {
        Application->CreateForm(Form1);
        return Application->Run();
    });
}

// Start-up: the application object, the windows in their order, the event loop.
#include "AppHandler.h"
#include "Startup.h"
#include "Unit1.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    CreateAllWindows();
    Form1->show();
    const int rc = app.exec();
    DestroyAllWindows();
    return rc;
}

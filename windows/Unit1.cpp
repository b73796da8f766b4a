#include "Unit1.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooDataBridge.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quorvani 2026"));
    FormCreate();
}

void TForm1::FormCreate()
{
    InitAppFolders();
    CreateBridgeBitmaps();
    CreateDrawingObjects();
    SetDefaultDisplayOption();
}

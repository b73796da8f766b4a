// The main window's path and region commands, vector-drawing files, "Save Pic"
// and the display options.
#include "Unit1.h"

void TForm1::Button_clearClick() {}
void TForm1::Button_LoadRegionClick() {}
void TForm1::Button_SaveRegionClick() {}
void TForm1::Button_dellineClick() {}
void TForm1::Button1Click() {}
void TForm1::Button_regionbuildClick() {}
void TForm1::Button_savemosaicpicClick() {}
void TForm1::Button_autobreakClick() {}
void TForm1::Button_pointcheckClick() {}
void TForm1::Button_optionClick() {}

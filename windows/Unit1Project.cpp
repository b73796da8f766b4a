// The main window's project commands and the buttons that open the mosaic windows.
#include "Unit1.h"

void TForm1::BT_NewPrjClick() {}
void TForm1::BT_LoadClick() {}
void TForm1::BT_SaveClick() {}
void TForm1::bt_loadImageRefClick() {}
void TForm1::Button3Click() {}
void TForm1::Button_mrenderClick() {}
void TForm1::ButtonTilemosaicClick() {}
void TForm1::Button4Click() {}

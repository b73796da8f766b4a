// The main window's pen tools, mouse modes, paint handler and keys.
#include "Unit1.h"

#include <QPainter>

void TForm1::SpeedButton_splineClick() {}
void TForm1::SpeedButton_polylineClick() {}
void TForm1::SpeedButton_teaserClick() {}
void TForm1::SpeedButton_spregionClick() {}
void TForm1::SpeedButton_polygonClick() {}
void TForm1::SpeedButton_EllipseClick() {}
void TForm1::SpeedButton_linepickerClick() {}
void TForm1::SpeedButton_regionpickerClick() {}
void TForm1::SpeedButton_magClick() {}

void TForm1::PaintBox1MouseDown(TMouseButton, TShiftState, float, float) {}
void TForm1::PaintBox1MouseMove(TShiftState, float, float) {}
void TForm1::PaintBox1MouseUp(TMouseButton, TShiftState, float, float) {}
void TForm1::PaintBox1MouseWheel(TShiftState, int, bool &) {}
void TForm1::PaintBox1Paint(QPainter &, const QRectF &) {}

void TForm1::FormKeyDown(int &, QChar &, TShiftState) {}

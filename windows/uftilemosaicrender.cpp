#include "uftilemosaicrender.h"

TFormTMRender *FormTMRender = nullptr;

TFormTMRender::TFormTMRender(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormTMRender"));
    setWindowTitle(QStringLiteral("Tile Mosaic"));
    resize(827, 550);
}

void TFormTMRender::FormCreate()
{
}

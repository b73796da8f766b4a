#include "ufmosaicrender.h"

TFormMosaicRender *FormMosaicRender = nullptr;

TFormMosaicRender::TFormMosaicRender(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMosaicRender"));
    setWindowTitle(QStringLiteral("Photo Mosaic"));
    resize(840, 638);
}

#include "ufRegionFiller.h"

TFormRF *FormRF = nullptr;

TFormRF::TFormRF(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormRF"));
    setWindowTitle(QStringLiteral("Tile Filler"));
    resize(1057, 827);
}

void TFormRF::FormCreate()
{
}

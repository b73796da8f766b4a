#include "UFloadplt.h"

TFloadplt *Floadplt = nullptr;

TFloadplt::TFloadplt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Floadplt"));
    setWindowTitle(QStringLiteral("PLT Loader"));
    resize(294, 289);
}

#include "ufMag.h"

TFormMag *FormMag = nullptr;

TFormMag::TFormMag(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMag"));
    setWindowTitle(QStringLiteral("Form3"));
    resize(1046, 805);
}

/*
 * Creates the array options window with its name, title and size.
 */
#include "ufArray.h"

TFarray *Farray = nullptr;

TFarray::TFarray(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Farray"));
    setWindowTitle(QStringLiteral("Array"));
    resize(320, 240);
}

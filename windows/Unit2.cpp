/*
 * Creates the element picker window with its name, title and size.
 */
#include "Unit2.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Elements"));
    resize(320, 240);
}

#include "ufimglib.h"

TFormImglib *FormImglib = nullptr;

TFormImglib::TFormImglib(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormImglib"));
    setWindowTitle(QStringLiteral("Form3"));
    resize(640, 480);
}

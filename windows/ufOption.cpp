#include "ufOption.h"

Tformoption *formoption = nullptr;

Tformoption::Tformoption(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formoption"));
    setWindowTitle(QStringLiteral("Option"));
    resize(272, 649);
}

#include "ufMainCrop.h"

Tfmaincrop *fmaincrop = nullptr;

Tfmaincrop::Tfmaincrop(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmaincrop"));
    setWindowTitle(QStringLiteral("Image Loader"));
    resize(578, 480);
}

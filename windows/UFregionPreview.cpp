#include "UFregionPreview.h"

TFormRegionPreview *FormRegionPreview = nullptr;

TFormRegionPreview::TFormRegionPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormRegionPreview"));
    setWindowTitle(QStringLiteral("Region Preview"));
    resize(964, 779);
}

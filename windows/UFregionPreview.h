// The region preview: the traced regions in colour.
#pragma once

#include <QWidget>

class TFormRegionPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFormRegionPreview(QWidget *parent = nullptr);
};

extern TFormRegionPreview *FormRegionPreview;

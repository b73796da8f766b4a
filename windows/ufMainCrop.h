// The image loader: loads the source picture and crops it to the project's aspect.
#pragma once

#include <QWidget>

class Tfmaincrop : public QWidget {
    Q_OBJECT
public:
    explicit Tfmaincrop(QWidget *parent = nullptr);
};

extern Tfmaincrop *fmaincrop;

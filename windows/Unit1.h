// The main window: layered canvas, rulers, pen tools and project commands.
#pragma once

#include <QMainWindow>

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    void FormCreate();
};

extern TForm1 *Form1;

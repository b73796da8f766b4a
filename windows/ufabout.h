// The about window: product information and the way to the home page.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The home-page address (a built-in setting of the program).
extern QString HomePageAddress;
extern const char *const DefaultHomePageAddress;

class Tfabout : public QWidget {
    Q_OBJECT
public:
    explicit Tfabout(QWidget *parent = nullptr);

    QLabel *Label_title = nullptr;
    QLabel *Label_version = nullptr;
    QLabel *Label_date = nullptr;
    QLabel *Label_info = nullptr;
    QLabel *Image_logo = nullptr;
    QLabel *Image_picture = nullptr;
    QPushButton *Button3 = nullptr;  // "Visit Homepage"
    QPushButton *Button1 = nullptr;  // "Visit Forum"
    QPushButton *Button2 = nullptr;  // "Close"

    void Button3Click();
    void Button1Click();
    void Button2Click();
};

extern Tfabout *fabout;

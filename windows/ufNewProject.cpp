#include "ufNewProject.h"

#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

TFnewproject *Fnewproject = nullptr;

TFnewproject::TFnewproject(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Fnewproject"));
    setWindowTitle(QStringLiteral("New Project"));
    resize(361, 316);

    auto makeSize = [this](const char *name) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(1000, 8000);
        box->setValue(2000);
        return box;
    };
    SpinBox_PRJwidth = makeSize("SpinBox_PRJwidth");
    SpinBox_PRJheight = makeSize("SpinBox_PRJheight");

    auto *form = new QFormLayout(this);
    auto *label1 = new QLabel(QStringLiteral("Width Pixels"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto *label2 = new QLabel(QStringLiteral("Height Pixels"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    form->addRow(label1, SpinBox_PRJwidth);
    form->addRow(label2, SpinBox_PRJheight);
}

/*
 * A photo-library window with four commands over one list of photo paths, and a preview box for
 * the newest summary built. Each button runs its handler inside RunGuarded. Load, add and save
 * hand the list to shared library helpers unless a long photo command is already running. Build
 * holds a TLongPhotoCommand for its whole run. SetCommandsEnabled switches the four buttons and
 * the list together.
 */
#include "ufimglib.h"

#include "AppHandler.h"
#include "FormUtils.h"
#include "PhotoLibCommands.h"

#include "ooPatternMatching2026.h"

#include <QListWidget>
#include <QPushButton>

TFormImglib *FormImglib = nullptr;

TFormImglib::TFormImglib(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormImglib"));
    setWindowTitle(QStringLiteral("Form3"));
    resize(640, 480);

    Button1 = MakeButton(this, "Button1", QStringLiteral("Load"));
    Button1->setGeometry(8, 8, 100, 28);
    Button2 = MakeButton(this, "Button2", QStringLiteral("Add Pic"));
    Button2->setGeometry(116, 8, 100, 28);
    Button3 = MakeButton(this, "Button3", QStringLiteral("Build Lib"));
    Button3->setGeometry(224, 8, 100, 28);
    Button4 = MakeButton(this, "Button4", QStringLiteral("Save Lib"));
    Button4->setGeometry(332, 8, 100, 28);
    ListBox_imglib = new QListWidget(this);
    ListBox_imglib->setObjectName(QStringLiteral("ListBox_imglib"));
    ListBox_imglib->setGeometry(8, 44, 508, 428);
    Image_libitemPV = new TPictureBox(this);
    Image_libitemPV->setObjectName(QStringLiteral("Image_libitemPV"));
    Image_libitemPV->setGeometry(528, 44, 100, 100);

    // Connects a button to a member handler through a pointer-to-member, so every click runs
    // inside RunGuarded.
    auto on = [this](QPushButton *b, void (TFormImglib::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    on(Button1, &TFormImglib::Button1Click);
    on(Button2, &TFormImglib::Button2Click);
    on(Button3, &TFormImglib::Button3Click);
    on(Button4, &TFormImglib::Button4Click);
}

void TFormImglib::SetCommandsEnabled(bool Enabled)
{
    // The casts give the initializer list a single element type.
    for (QWidget *w : {static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2),
                       static_cast<QWidget *>(Button3), static_cast<QWidget *>(Button4),
                       static_cast<QWidget *>(ListBox_imglib)})
        w->setEnabled(Enabled);
}

void TFormImglib::Button1Click()
{
    if (!RefuseWhileLongPhotoCommand())
        LoadPhotoLibraryInto(this, ListBox_imglib);
}

void TFormImglib::Button2Click()
{
    if (!RefuseWhileLongPhotoCommand())
        AddPhotosInto(this, ListBox_imglib);
}

void TFormImglib::Button3Click()
{
    if (RefuseWhileLongPhotoCommand())
        return;
    // Held for the whole build, which is the state RefuseWhileLongPhotoCommand is checked against
    // by the other handlers.
    TLongPhotoCommand running;
    BuildPhotoLibraryFrom(ListBox_imglib, [this](int, int, const tSSData *newest) {
        // A progress call may carry no newest summary, and then the preview keeps its last
        // picture.
        if (!newest)
            return;
        SSDataToBitmap(*newest, Image_libitemPV->Bitmap);
        Image_libitemPV->update();
    });
}

void TFormImglib::Button4Click()
{
    if (!RefuseWhileLongPhotoCommand())
        SavePhotoLibraryOf(this, ListBox_imglib);
}

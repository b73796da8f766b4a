/*
 * Builds the region preview window: an 800 by 800 picture box with the "Save Pic" button beside
 * it. Clicking the button asks for a file name and writes the box's bitmap to that file. The
 * picture type follows the name's suffix, and the write runs under a busy cursor.
 */
#include "UFregionPreview.h"

#include "AppHandler.h"
#include "BusyCursor.h"
#include "Controls.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "PictureFile.h"

#include <QPushButton>

TFormRegionPreview *FormRegionPreview = nullptr;

TFormRegionPreview::TFormRegionPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormRegionPreview"));
    setWindowTitle(QStringLiteral("Region Preview"));
    // Tall enough for the whole 800 x 800 picture and its margin.
    resize(964, 816);

    Image_regionpv = new TPictureBox(this);
    Image_regionpv->setObjectName(QStringLiteral("Image_regionpv"));
    Image_regionpv->setGeometry(8, 8, 800, 800);

    ButtonSavepic = new QPushButton(QStringLiteral("Save Pic"), this);
    ButtonSavepic->setObjectName(QStringLiteral("ButtonSavepic"));
    ButtonSavepic->setGeometry(824, 8, 120, 30);
    ConnectGuarded(ButtonSavepic, &QPushButton::clicked, this, [this] { ButtonSavepicClick(); });
}

void TFormRegionPreview::ButtonSavepicClick()
{
    // The save dialog of this window has no title, filter or default extension.
    const QString name = Dialogs().SaveFile(this, QString(), QString(), QString(), QString());
    // An empty name from the dialog ends the click with nothing written.
    if (name.isEmpty())
        return;
    const TBusyCursor busy;
    SavePictureByExtension(Image_regionpv->Bitmap, WithPictureSuffix(name));
}

/*
 * Windows reach every dialog through Dialogs(), which returns a test's installed TDialogs or a
 * platform instance. The platform dialogs take the active window as parent when none is given,
 * title message boxes with the application display name, and pause busy cursors while most of them
 * wait. StartFolder gives file dialogs a folder when the caller names none, and SaveOrDiscard
 * turns the save question into a go-on answer.
 */
#include "DialogSeam.h"

#include "BusyCursor.h"

#include "OOBasic2026.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
TDialogs *g_installed = nullptr;

QWidget *activeParent(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}
}  // namespace

TDialogs &Dialogs()
{
    static TPlatformDialogs platform;
    // The platform instance is built on the first call and lives until the program ends; an
    // installed one is neither copied nor owned.
    return g_installed ? *g_installed : platform;
}

void SetDialogs(TDialogs *d) { g_installed = d; }

bool SaveOrDiscard(const QString &text, const std::function<bool()> &save, const QString &saveCaption)
{
    switch (Dialogs().AskSaveChanges(text, saveCaption)) {
    case TSaveChoice::Save:
        // The caller goes on only if the save itself succeeded.
        return save();
    case TSaveChoice::Discard:
        return true;
    case TSaveChoice::Cancel:
        break;
    }
    // Cancel, or any value outside the enum, stops the caller.
    return false;
}

QString StartFolder(const QString &folder)
{
    if (!folder.isEmpty())
        return folder;
    // RootFolder is used only while it exists as a directory.
    if (!RootFolder.isEmpty() && QFileInfo(RootFolder).isDir())
        return RootFolder;
    return DocumentsFolder();
}

void TPlatformDialogs::ShowMessage(const QString &text)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    QMessageBox::information(activeParent(nullptr), QApplication::applicationDisplayName(), text);
}

void TPlatformDialogs::ShowWarning(const QString &text)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    QMessageBox::warning(activeParent(nullptr), QApplication::applicationDisplayName(), text);
}

void TPlatformDialogs::Confirm(const QString &text, std::function<void(bool yes)> done)
{
    // No is the default button, so Enter answers No; done runs before Confirm returns.
    const auto answer = QMessageBox::question(activeParent(nullptr), QApplication::applicationDisplayName(), text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (done)
        done(answer == QMessageBox::Yes);
}

TSaveChoice TPlatformDialogs::AskSaveChanges(const QString &text, const QString &saveCaption)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, activeParent(nullptr));
    // Save is the default button, so Enter saves.
    box.setDefaultButton(QMessageBox::Save);
    if (!saveCaption.isEmpty())
        box.button(QMessageBox::Save)->setText(saveCaption);
    const auto answer = box.exec();
    if (answer == QMessageBox::Save)
        return TSaveChoice::Save;
    if (answer == QMessageBox::Discard)
        return TSaveChoice::Discard;
    return TSaveChoice::Cancel;  // also the window closed with Escape
}

QString TPlatformDialogs::OpenFile(QWidget *parent, const QString &title, const QString &folder,
                                   const QString &filter)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    return QFileDialog::getOpenFileName(activeParent(parent), title, StartFolder(folder), filter);
}

QStringList TPlatformDialogs::OpenFiles(QWidget *parent, const QString &title, const QString &folder,
                                        const QString &filter)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    return QFileDialog::getOpenFileNames(activeParent(parent), title, StartFolder(folder), filter);
}

QString TPlatformDialogs::SaveFile(QWidget *parent, const QString &title, const QString &folder,
                                   const QString &filter, const QString &defaultSuffix)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    // A dialog object, not the static helper, is built so the default suffix can be set.
    QFileDialog dlg(activeParent(parent), title, StartFolder(folder), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(defaultSuffix);
    // Empty when the user cancels or somehow selects no file.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

QString TPlatformDialogs::ChooseFolder(QWidget *parent, const QString &title, const QString &folder)
{
    const TCursorPause normal;  // the user answers with the normal cursor
    return QFileDialog::getExistingDirectory(activeParent(parent), title, StartFolder(folder));
}

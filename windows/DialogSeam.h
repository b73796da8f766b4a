// Message boxes and file dialogs behind one small interface, so that tests can
// answer them without a modal loop. Windows call Dialogs(), never QMessageBox or
// QFileDialog directly.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The answers to the question about unsaved changes.
enum class TSaveChoice { Save, Discard, Cancel };

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A plain message with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // A failed command's message or a warning, with the warning sign.
    virtual void ShowWarning(const QString &text) { ShowMessage(text); }
    // A Yes/No confirmation; done receives true for Yes. It may run later than the call.
    virtual void Confirm(const QString &text, std::function<void(bool yes)> done) = 0;
    // Save / Discard / Cancel, asked before unsaved changes would be lost;
    // saveCaption names the Save button when it saves something else than the project.
    virtual TSaveChoice AskSaveChanges(const QString &text, const QString &saveCaption = QString()) = 0;
    // File dialogs return an empty text (or list) when the user cancels.
    // filter is in Qt's form, e.g. "Vector drawing (*.VLdata)".
    virtual QString OpenFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter) = 0;
    virtual QStringList OpenFiles(QWidget *parent, const QString &title, const QString &folder, const QString &filter) = 0;
    virtual QString SaveFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                             const QString &defaultSuffix) = 0;
    virtual QString ChooseFolder(QWidget *parent, const QString &title, const QString &folder) = 0;
};

// The dialogs in use: the real ones unless a test installed its own.
TDialogs &Dialogs();
// Installs d (not owned); nullptr goes back to the real dialogs.
void SetDialogs(TDialogs *d);

// Asks Save / Discard / Cancel before work would be lost. True when the caller
// may go on: Discard, or Save and save() succeeded.
bool SaveOrDiscard(const QString &text, const std::function<bool()> &save, const QString &saveCaption = QString());

// Where a file dialog opens when its caller names no folder: the program's own
// folder in the documents folder while it exists, else the documents folder.
QString StartFolder(const QString &folder);

// The real dialogs of the platform.
class TPlatformDialogs : public TDialogs {
public:
    void ShowMessage(const QString &text) override;
    void ShowWarning(const QString &text) override;
    void Confirm(const QString &text, std::function<void(bool yes)> done) override;
    TSaveChoice AskSaveChanges(const QString &text, const QString &saveCaption = QString()) override;
    QString OpenFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter) override;
    QStringList OpenFiles(QWidget *parent, const QString &title, const QString &folder, const QString &filter) override;
    QString SaveFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                     const QString &defaultSuffix) override;
    QString ChooseFolder(QWidget *parent, const QString &title, const QString &folder) override;
};

// Answers from queues filled in advance and records what was asked. An empty
// queue answers No / cancel, except the question about unsaved changes: it
// answers Discard, so a test that does not expect the question runs on.
class TScriptedDialogs : public TDialogs {
public:
    QStringList Messages;         // every ShowMessage and ShowWarning text, in order
    QStringList Warnings;         // the ShowWarning texts alone
    QStringList Confirmations;    // every Confirm text, in order
    QList<bool> ConfirmAnswers;   // answers for Confirm
    QStringList FileAnswers;      // answers for OpenFile, SaveFile and ChooseFolder
    QList<QStringList> FilesAnswers;  // answers for OpenFiles
    QStringList FileRequests;     // the title of every file or folder request
    QStringList FileFolders;      // the starting folder of every file or folder request
    QStringList SaveQuestions;    // every AskSaveChanges text, in order
    QList<TSaveChoice> SaveAnswers;  // answers for AskSaveChanges

    void ShowMessage(const QString &text) override { Messages.append(text); }
    void ShowWarning(const QString &text) override
    {
        Messages.append(text);
        Warnings.append(text);
    }
    void Confirm(const QString &text, std::function<void(bool yes)> done) override
    {
        Confirmations.append(text);
        const bool yes = ConfirmAnswers.isEmpty() ? false : ConfirmAnswers.takeFirst();
        if (done)
            done(yes);
    }
    TSaveChoice AskSaveChanges(const QString &text, const QString & = QString()) override
    {
        SaveQuestions.append(text);
        return SaveAnswers.isEmpty() ? TSaveChoice::Discard : SaveAnswers.takeFirst();
    }
    QString OpenFile(QWidget *, const QString &title, const QString &folder, const QString &) override
    {
        return nextFile(title, folder);
    }
    QStringList OpenFiles(QWidget *, const QString &title, const QString &folder, const QString &) override
    {
        FileRequests.append(title);
        FileFolders.append(folder);
        return FilesAnswers.isEmpty() ? QStringList() : FilesAnswers.takeFirst();
    }
    QString SaveFile(QWidget *, const QString &title, const QString &folder, const QString &, const QString &) override
    {
        return nextFile(title, folder);
    }
    QString ChooseFolder(QWidget *, const QString &title, const QString &folder) override
    {
        return nextFile(title, folder);
    }

private:
    QString nextFile(const QString &title, const QString &folder)
    {
        FileRequests.append(title);
        FileFolders.append(folder);
        return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    }
};

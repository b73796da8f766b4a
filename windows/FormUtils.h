// How the program's windows are shown: modeless, as children of an owner.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A label or push button named for the window's tests and handlers.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, bool bold = false);
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption);

// Makes owner the window's parent (it stays a window of its own, above its owner).
void SetFormParent(QWidget *form, QWidget *owner);
// SetFormParent, then shows the window modeless and brings it to the front.
void ShowChildOf(QWidget *form, QWidget *owner);
// Shows a window modeless and brings it to the front, keeping its parent.
void ShowForm(QWidget *form);
// Centres a window on its owner; a window without one stays where it is.
void CentreOnOwner(QWidget *form);

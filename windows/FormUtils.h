// How the program's windows are shown: modeless, as children of an owner.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// A label or push button named for the window's tests and handlers.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, bool bold = false);
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption);

// Makes owner the window's parent: it stays a window of its own and is kept
// above its owner by the window manager (a tool window, transient for the owner).
void SetFormParent(QWidget *form, QWidget *owner);
// SetFormParent, then shows the window modeless and brings it to the front.
// The first time, a window that has been given no place is centred on owner.
void ShowChildOf(QWidget *form, QWidget *owner);
// Places the window's centre on the centre of owner's frame.
void CentreOnOwner(QWidget *form, const QWidget *owner);
// Places a top-level window in the middle of its screen's free area (its
// top-left corner there when it is larger).
void CentreOnScreen(QWidget *form);
// Shows a window modeless and brings it to the front, keeping its parent.
void ShowForm(QWidget *form);
// Centres a window on its owner; a window without one stays where it is.
void CentreOnOwner(QWidget *form);
// CentreOnOwner the first time the window shows (Placed records it); call
// from showEvent.
void CentreOnOwnerOnce(QWidget *form, bool &Placed);

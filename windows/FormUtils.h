// How the program's windows are shown: modeless, as children of an owner.
#pragma once

class QWidget;

// Makes owner the window's parent (it stays a window of its own, above its owner).
void SetFormParent(QWidget *form, QWidget *owner);
// SetFormParent, then shows the window modeless and brings it to the front.
void ShowChildOf(QWidget *form, QWidget *owner);
// Shows a window modeless and brings it to the front, keeping its parent.
void ShowForm(QWidget *form);

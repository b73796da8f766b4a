// How the program's windows are shown: modeless, as children of an owner, and
// where they first stand on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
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
// SetFormParent, then, the first time, PlaceOnFirstShow beside owner's canvas;
// then shows the window modeless and brings it to the front.
void ShowChildOf(QWidget *form, QWidget *owner);
// Shows a window modeless and brings it to the front, keeping its parent.
void ShowForm(QWidget *form);

// Where a window first stands.
enum class TPlace {
    BesideCanvas,  // beside the owner's canvas, never over its centre
    Centred,       // centred on the owner, or on the screen without one
};

// Places a window the first time it shows (later calls keep where the user put
// it). The place is computed now from what is known, and again once the
// owner's frame and then the window's own frame are known, since a window
// manager reports frames only after the window is mapped; whatever it reports,
// the window's frame is kept wholly inside the screen's free area.
void PlaceOnFirstShow(QWidget *form, QWidget *owner, TPlace how);
// Places a window now, as PlaceOnFirstShow would, whether it was placed before or not.
void PlaceWindow(QWidget *form, QWidget *owner, TPlace how);
// The widget whose centre the side windows keep clear (the main window's canvas).
void MarkAsCanvas(QWidget *canvas);

// The geometry behind the placing, in screen coordinates, for a window frame
// of size Frame inside the free area Area. All results lie wholly inside Area
// when Frame fits in it; a larger frame stands at Area's top-left corner, so
// its title bar is in reach (windows keep the size their layout gives them).
// Beside Canvas: right of the owner's frame, else left of it, else along the
// area's right edge, else its left edge: the first that leaves the canvas
// uncovered, else the one that covers least of it without its centre, else
// (a window wider than either side of the centre) the one that covers least.
QPoint PlaceBesideCanvas(const QRect &Area, const QRect &OwnerFrame, const QRect &Canvas, QSize Frame);
// Centred on On.
QPoint PlaceCentred(const QRect &Area, const QRect &On, QSize Frame);
// TopLeft moved the least so that the frame lies inside Area.
QPoint KeepInside(const QRect &Area, QPoint TopLeft, QSize Frame);

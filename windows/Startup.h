// The program's start-up: every window created once, in a fixed order.
#pragma once

#include <QList>

class QWidget;

// Creates the fourteen windows (the main window first) and runs their create
// handlers. A failing handler is shown and the start-up goes on.
void CreateAllWindows();
// The windows in the order of their creation.
const QList<QWidget *> &AllWindows();
// Frees the windows at the end of the process.
void DestroyAllWindows();

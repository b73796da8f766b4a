/*
 * Each busy guard pushes one wait cursor onto Qt's override-cursor stack and counts it; a pause
 * pops every override cursor, then pushes that many wait cursors back.
 */
#include "BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <utility>

namespace {
int shown = 0;
}

TBusyCursor::TBusyCursor()
{
    ++shown;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

TCursorPause::TCursorPause()
{
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
        ++m_paused;
    }
}

TCursorPause::~TCursorPause()
{
    for (int i = 0; i < m_paused; ++i)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

int TakeBusyCursorCount() { return std::exchange(shown, 0); }

// The busy cursor of a command that can take a while.
#pragma once

// Shows the busy cursor from its construction to its end; guards nest.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// Gives the normal cursor back while a dialog waits for the user, and the
// busy cursors it took away when it ends.
class TCursorPause {
public:
    TCursorPause();
    ~TCursorPause();
    TCursorPause(const TCursorPause &) = delete;
    TCursorPause &operator=(const TCursorPause &) = delete;

private:
    int m_paused = 0;
};

// How many busy cursors were shown since the last call.
int TakeBusyCursorCount();

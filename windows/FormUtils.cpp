#include "FormUtils.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace {
// Set once a window has been placed, so later shows keep where the user put it.
const char *const PlacedProperty = "quorvaniPlaced";
// Set on the widget whose centre the side windows keep clear.
const char *const CanvasProperty = "quorvaniCanvas";
// For this long after a window is placed, a window manager's change of its
// frame is answered; later moves are the user's.
constexpr qint64 SettleMs = 5000;

// A plain child window is not transient for its parent on every platform (X11
// window managers then let one click on the owner cover it); a tool window is.
Qt::WindowFlags ownedFlags(Qt::WindowFlags flags) { return (flags & ~Qt::WindowType_Mask) | Qt::Tool; }

// The one coordinate of a frame of length Len at Pos, moved inside [Lo, Lo + Room).
int keepInside(int Pos, int Len, int Lo, int Room) { return Len >= Room ? Lo : std::clamp(Pos, Lo, Lo + Room - Len); }

qint64 area(const QRect &r) { return r.isValid() ? qint64(r.width()) * r.height() : 0; }

// The widest frame side taken for true; window managers draw a few pixels,
// and a title bar of some tens.
constexpr int MaxFrameSide = 200;

// The window manager's frame around a window, once it is mapped and when what
// is reported makes sense: a frame can be reported before the window manager
// has framed the window, or around a window not yet given its size.
std::optional<QMargins> frameOf(const QWidget *w)
{
    if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
        return std::nullopt;
    const QRect f = w->frameGeometry(), g = w->geometry();
    const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    for (int side : {m.left(), m.top(), m.right(), m.bottom()})
        if (side < 0 || side > MaxFrameSide)
            return std::nullopt;
    if (g.width() <= 1 || g.height() <= 1)
        return std::nullopt;
    return m;
}

bool frameKnown(const QWidget *w) { return frameOf(w).has_value(); }

// The window's frame: its own once known, else one like the owner's around it.
// No frame at all, where the owner has one, is a frame not yet reported.
QMargins frameAround(const QWidget *w, const QWidget *owner)
{
    const auto own = frameOf(w);
    if (own && !own->isNull())
        return *own;
    if (owner)
        if (const auto m = frameOf(owner))
            return *m;
    return own.value_or(QMargins());
}

QRect frameRect(const QWidget *w, const QWidget *owner) { return w->geometry().marginsAdded(frameAround(w, owner)); }

// The screen's free area where owner stands (where form stands without one).
QRect freeArea(const QWidget *form, const QWidget *owner)
{
    const QWidget *on = owner ? owner : form;
    QScreen *screen = QGuiApplication::screenAt(on->geometry().center());
    if (!screen)
        screen = on->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect canvasOf(const QWidget *owner)
{
    for (const QWidget *c : owner->findChildren<QWidget *>())
        if (c->property(CanvasProperty).toBool() && c->isVisible())
            return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
    return owner->geometry();
}

// Puts the window's frame at At. The window is placed by its client area, so
// that a frame the platform reports wrongly cannot shift it; the window
// manager then draws its frame around it.
void moveFrameTo(QWidget *form, QPoint At, const QMargins &Frame)
{
    form->setGeometry(QRect(At + QPoint(Frame.left(), Frame.top()), form->size()));
}

// False when the window cannot be placed yet.
bool placeNow(QWidget *form, QWidget *owner, TPlace how)
{
    const QRect screenArea = freeArea(form, owner);
    // An X window not yet configured is reported as 1 x 1: its size comes later.
    if (!screenArea.isValid() || form->width() <= 1 || form->height() <= 1)
        return false;
    const QMargins border = frameAround(form, owner);
    const QSize frame = form->size().grownBy(border);
    const QRect ownerFrame = owner ? frameRect(owner, nullptr) : QRect();
    const QPoint at = how == TPlace::BesideCanvas && owner
                          ? PlaceBesideCanvas(screenArea, ownerFrame, canvasOf(owner), frame)
                          : PlaceCentred(screenArea, owner ? ownerFrame : screenArea, frame);
    moveFrameTo(form, at, border);
    return true;
}

// Places a window again as the frames become known: the owner's when it is
// first exposed, the window's own when it is; then, for a short while after
// each placing, places it again when the window manager changes its frame's
// size and keeps it on the screen whatever the window manager does with it.
class TPlacer : public QObject {
public:
    static TPlacer &instance()
    {
        static TPlacer *p = new TPlacer(qApp);
        return *p;
    }

    void watch(QWidget *form, QWidget *owner, TPlace how)
    {
        // A frame's size can change without a move or resize of the window:
        // looked at a few times a second while windows settle.
        if (!m_poll.isActive())
            m_poll.start();
        m_entries.removeIf([form](const TEntry &e) { return e.form == form; });
        TEntry e{form, owner, how, owner && !frameKnown(owner), false, frameRect(form, owner).size(), {}};
        e.since.start();
        m_entries.append(e);
        hook(form);
        if (owner)
            hook(owner);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto *w = qobject_cast<QWidget *>(obj); w && w->windowHandle())
                w->windowHandle()->installEventFilter(this);
            break;
        case QEvent::Expose:
            if (auto *win = qobject_cast<QWindow *>(obj); win && win->isExposed())
                exposed(win);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (auto *w = qobject_cast<QWidget *>(obj))
                settle(w);
            break;
        case QEvent::Hide:
            // Shown again later, it stands where the user left it.
            m_entries.removeIf([obj](const TEntry &e) { return e.form == obj && e.shown; });
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct TEntry {
        QPointer<QWidget> form;
        QPointer<QWidget> owner;
        TPlace how;
        bool waitsForOwner;  // placed before the owner's frame was known
        bool shown;          // the window has been exposed
        QSize frame;         // the frame size it was last placed with
        QElapsedTimer since;  // since it was last placed
    };

    explicit TPlacer(QObject *parent) : QObject(parent)
    {
        m_poll.setInterval(200);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            const QList<TEntry> entries = m_entries;
            for (const TEntry &e : entries)
                if (e.form)
                    settle(e.form);
            prune();
            if (m_entries.isEmpty())
                m_poll.stop();
        });
    }

    void hook(QWidget *w)
    {
        w->installEventFilter(this);
        if (w->windowHandle())
            w->windowHandle()->installEventFilter(this);
    }

    void placeAgain(TEntry &e)
    {
        e.since.start();
        m_placing = true;  // its own move is not the window manager's
        const bool placed = placeNow(e.form, e.owner, e.how);
        m_placing = false;
        if (placed)
            e.frame = frameRect(e.form, e.owner).size();
    }

    void exposed(QWindow *win)
    {
        // Owners first: a window placed on an owner that moves now follows it.
        for (TEntry &e : m_entries)
            if (e.waitsForOwner && e.owner && e.owner->windowHandle() == win) {
                e.waitsForOwner = false;
                if (e.form && !e.shown)
                    placeAgain(e);
            }
        for (TEntry &e : m_entries)
            if (!e.shown && e.form && e.form->windowHandle() == win) {
                e.shown = true;
                placeAgain(e);
            }
        prune();
    }

    void settle(QWidget *w)
    {
        if (m_placing)
            return;
        for (TEntry &e : m_entries) {
            if (e.form != w || !e.shown || !w->isVisible() || e.since.elapsed() >= SettleMs)
                continue;
            const QRect f = frameRect(w, e.owner);
            if (f.size() != e.frame) {
                placeAgain(e);  // placed with a frame the window manager has changed since
                continue;
            }
            const QRect screenArea = freeArea(w, e.owner);
            const QPoint inside = KeepInside(screenArea, f.topLeft(), f.size());
            if (screenArea.isValid() && inside != f.topLeft()) {
                m_placing = true;
                moveFrameTo(w, inside, frameAround(w, e.owner));
                m_placing = false;
            }
        }
        prune();
    }

    void prune()
    {
        m_entries.removeIf([](const TEntry &e) { return !e.form || (e.shown && e.since.elapsed() >= SettleMs); });
    }

    QList<TEntry> m_entries;
    bool m_placing = false;
    QTimer m_poll;
};
}  // namespace

QPoint KeepInside(const QRect &Area, QPoint TopLeft, QSize Frame)
{
    return QPoint(keepInside(TopLeft.x(), Frame.width(), Area.left(), Area.width()),
                  keepInside(TopLeft.y(), Frame.height(), Area.top(), Area.height()));
}

QPoint PlaceCentred(const QRect &Area, const QRect &On, QSize Frame)
{
    return KeepInside(Area, On.center() - QPoint((Frame.width() - 1) / 2, (Frame.height() - 1) / 2), Frame);
}

QPoint PlaceBesideCanvas(const QRect &Area, const QRect &OwnerFrame, const QRect &Canvas, QSize Frame)
{
    // Level with the canvas's top, so the owner's command bar stays in view.
    const int y = Canvas.top();
    const QPoint wanted[] = {{OwnerFrame.right() + 1, y},
                             {OwnerFrame.left() - Frame.width(), y},
                             {Area.right() + 1 - Frame.width(), y},
                             {Area.left(), y}};
    const QRect shown = Canvas.intersected(Area).isValid() ? Canvas.intersected(Area) : Canvas;
    const QPoint centre = shown.center();
    QPoint best;
    qint64 bestCover = -1;
    bool bestClear = false;  // best leaves the centre uncovered
    for (const QPoint &w : wanted) {
        const QPoint at = KeepInside(Area, w, Frame);
        const QRect r(at, Frame);
        const qint64 cover = area(r.intersected(shown));
        if (cover == 0)
            return at;
        const bool clear = !r.contains(centre);
        if (bestCover < 0 || (clear && !bestClear) || (clear == bestClear && cover < bestCover)) {
            best = at;
            bestCover = cover;
            bestClear = clear;
        }
    }
    return best;
}

void MarkAsCanvas(QWidget *canvas)
{
    if (canvas)
        canvas->setProperty(CanvasProperty, true);
}

void PlaceWindow(QWidget *form, QWidget *owner, TPlace how)
{
    if (!form)
        return;
    form->setProperty(PlacedProperty, true);
    placeNow(form, owner, how);
    TPlacer::instance().watch(form, owner, how);
}

void PlaceOnFirstShow(QWidget *form, QWidget *owner, TPlace how)
{
    if (form && !form->property(PlacedProperty).toBool())
        PlaceWindow(form, owner, how);
}

void SetFormParent(QWidget *form, QWidget *owner)
{
    if (!form)
        return;
    const Qt::WindowFlags flags = ownedFlags(form->windowFlags());
    if (form->parentWidget() == owner && form->windowFlags() == flags)
        return;
    const QPoint pos = form->pos();
    const bool wasVisible = form->isVisible();
    form->setParent(owner, flags);  // hides it
    form->move(pos);
    if (wasVisible)
        form->show();
}

void ShowChildOf(QWidget *form, QWidget *owner)
{
    SetFormParent(form, owner);
    if (owner)
        PlaceOnFirstShow(form, owner, TPlace::BesideCanvas);
    ShowForm(form);
}

void ShowForm(QWidget *form)
{
    if (!form)
        return;
    form->show();
    form->raise();
    form->activateWindow();
}

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, bool bold)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

#include "FormUtils.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <QWidget>

namespace {
// Set once a window has been placed, so later shows keep where the user put it.
const char *const PlacedProperty = "quorvaniPlaced";

// A plain child window is not transient for its parent on every platform (X11
// window managers then let one click on the owner cover it); a tool window is.
Qt::WindowFlags ownedFlags(Qt::WindowFlags flags) { return (flags & ~Qt::WindowType_Mask) | Qt::Tool; }
}  // namespace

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
    if (form && owner && !form->property(PlacedProperty).toBool())
        CentreOnOwner(form, owner);
    ShowForm(form);
}

void CentreOnOwner(QWidget *form, const QWidget *owner)
{
    if (!form || !owner)
        return;
    const QRect o = owner->frameGeometry();
    const QRect f = form->frameGeometry();
    form->move(o.center() - QPoint(f.width() / 2, f.height() / 2) + (form->pos() - f.topLeft()));
    form->setProperty(PlacedProperty, true);
}

void CentreOnScreen(QWidget *form)
{
    if (!form || !form->screen())
        return;
    const QRect area = form->screen()->availableGeometry();
    const QRect f = form->frameGeometry();
    const int x = area.left() + std::max(0, (area.width() - f.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - f.height()) / 2);
    form->move(QPoint(x, y) + (form->pos() - f.topLeft()));
}

void ShowForm(QWidget *form)
{
    if (!form)
        return;
    form->show();
    form->raise();
    form->activateWindow();
}

void CentreOnOwner(QWidget *form)
{
    if (form)
        CentreOnOwner(form, form->parentWidget());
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

void CentreOnOwnerOnce(QWidget *form, bool &Placed)
{
    if (Placed || !form)
        return;
    Placed = true;
    CentreOnOwner(form);
}

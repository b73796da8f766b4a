#include "FormUtils.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

void SetFormParent(QWidget *form, QWidget *owner)
{
    if (!form || form->parentWidget() == owner)
        return;
    const QPoint pos = form->pos();
    const bool wasVisible = form->isVisible();
    form->setParent(owner, form->windowFlags() | Qt::Window);  // hides it
    form->move(pos);
    if (wasVisible)
        form->show();
}

void ShowChildOf(QWidget *form, QWidget *owner)
{
    SetFormParent(form, owner);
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

void CentreOnOwner(QWidget *form)
{
    if (!form || !form->parentWidget())
        return;
    const QRect r = form->parentWidget()->frameGeometry();
    form->move(r.center() - QPoint(form->width() / 2, form->height() / 2));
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

#include "FormUtils.h"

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

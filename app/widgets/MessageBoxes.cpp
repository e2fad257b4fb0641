#include "MessageBoxes.h"

#include <QMessageBox>

namespace xuma {

static void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& title)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxDialogs::warning(QWidget* parent, const QString& text, const QString& title)
{
    showBox(parent, QMessageBox::NoIcon, text, title);
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text, const QString& title)
{
    showBox(parent, QMessageBox::Critical, text, title);
}

bool MessageBoxDialogs::question(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace xuma

/*
 * Builds message boxes and runs them modally, each call returning only when its box is closed. The
 * calls differ in icon and buttons and share box() for the rest.
 */
#include "MessageBoxes.h"

#include "Controls.h"

namespace xuma {

std::unique_ptr<QMessageBox> MessageBoxDialogs::box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                                    const QString& title, QMessageBox::StandardButtons buttons)
{
    auto shown = std::make_unique<QMessageBox>(icon, plainCaption(title), text, buttons, parent);
    // Left to itself, QMessageBox guesses the format and would render text that looks like markup.
    shown->setTextFormat(Qt::PlainText);
    return shown;
}

void MessageBoxDialogs::warning(QWidget* parent, const QString& text, const QString& title)
{
    box(parent, QMessageBox::NoIcon, text, title, QMessageBox::Ok)->exec();
}

void MessageBoxDialogs::error(QWidget* parent, const QString& text, const QString& title)
{
    box(parent, QMessageBox::Critical, text, title, QMessageBox::Ok)->exec();
}

bool MessageBoxDialogs::question(QWidget* parent, const QString& text, const QString& title)
{
    const auto shown = box(parent, QMessageBox::Question, text, title, QMessageBox::Yes | QMessageBox::No);
    // Enter pressed at once answers No, and so does Escape, as No is the only button that refuses.
    shown->setDefaultButton(QMessageBox::No);
    return shown->exec() == QMessageBox::Yes;
}

}  // namespace xuma

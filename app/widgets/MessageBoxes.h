#pragma once
// The program's boxes on screen.
#include "Dialogs.h"

#include <QMessageBox>

#include <memory>

namespace xuma {

// The real boxes: modal QMessageBox. Timers keep ticking while one is open.
class MessageBoxDialogs : public Dialogs {
public:
    void warning(QWidget* parent, const QString& text, const QString& title) override;
    void error(QWidget* parent, const QString& text, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;

    // A box as these show it, before it is run. Its text and title are shown as they are: a box
    // may name what came from the share.
    static std::unique_ptr<QMessageBox> box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                            const QString& title, QMessageBox::StandardButtons buttons);
};

}  // namespace xuma

#pragma once
// The program's boxes on screen.
#include "Dialogs.h"

namespace xuma {

// The real boxes: modal QMessageBox. Timers keep ticking while one is open.
class MessageBoxDialogs : public Dialogs {
public:
    void warning(QWidget* parent, const QString& text, const QString& title) override;
    void error(QWidget* parent, const QString& text, const QString& title) override;
    bool question(QWidget* parent, const QString& text, const QString& title) override;
};

} // namespace xuma

#pragma once
// The desktop's own dialogs for files and the line to everyone.
#include "FileChoices.h"

namespace xuma {

class DesktopFileChoices : public FileChoices {
public:
    QString fileToSend(QWidget* parent) override;
    QString saveAs(QWidget* parent, const QString& suggested) override;
    std::optional<QString> lineForEveryone(QWidget* parent) override;
    void showInFolder(const QString& file) override;
};

}  // namespace xuma

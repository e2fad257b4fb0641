#pragma once
// What the user picks for files and the line to everyone, behind one interface as the boxes are
// (Dialogs): the program asks the desktop's own dialogs, tests answer at once.
#include <QString>

#include <optional>

class QWidget;

namespace xuma {

class FileChoices {
public:
    virtual ~FileChoices() = default;

    // The local file to send; empty when none was picked.
    virtual QString fileToSend(QWidget* parent) = 0;
    // Where an offered file is saved, `suggested` (a path) first; empty when none was picked.
    virtual QString saveAs(QWidget* parent, const QString& suggested) = 0;
    // The line to everyone online; nothing when the user let it be.
    virtual std::optional<QString> lineForEveryone(QWidget* parent) = 0;
    // The folder that holds a saved file, in the desktop's file manager. Never the file itself:
    // nothing received is opened or run by the program.
    virtual void showInFolder(const QString& file) = 0;
};

}  // namespace xuma

#pragma once
// File choices for tests: every dialog answers at once as set, and what was asked is kept.
#include "FileChoices.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace xuma::testing {

class RecordingFileChoices : public FileChoices {
public:
    QString fileToSend(QWidget*) override { return toSend; }
    QString saveAs(QWidget*, const QString& suggested) override
    {
        suggestedSaves << suggested;
        return saveTo;
    }
    std::optional<QString> lineForEveryone(QWidget*) override { return everyoneLine; }
    void showInFolder(const QString& file) override { foldersShown << file; }

    QString toSend;                       // the file picked to send; empty: none
    QString saveTo;                       // where a save goes; empty: none picked
    std::optional<QString> everyoneLine;  // the line to everyone; nothing: let be
    QStringList suggestedSaves;
    QStringList foldersShown;
};

}  // namespace xuma::testing

#include "DesktopFileChoices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QStandardPaths>
#include <QUrl>

namespace xuma {

QString DesktopFileChoices::fileToSend(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Send file"));
}

QString DesktopFileChoices::saveAs(QWidget* parent, const QString& suggested)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save file"), suggested);
}

std::optional<QString> DesktopFileChoices::lineForEveryone(QWidget* parent)
{
    bool ok = false;
    const QString line =
        QInputDialog::getText(parent, QStringLiteral("Send to everyone online"),
                              QStringLiteral("Message to everyone online:"), QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return line;
}

// The folder as a URL of its own: a file's URL would have the desktop open the file.
void DesktopFileChoices::showInFolder(const QString& file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

}  // namespace xuma

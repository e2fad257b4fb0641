#include "TransfersWindow.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FileTransfers.h"
#include "TransfersList.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace xuma {

TransfersWindow::TransfersWindow(FileTransfers& files, FileChoices& choices, Dialogs& dialogs, QWidget& mainWindow)
    : list_(new TransfersList(files, choices))
{
    setObjectName(QStringLiteral("TransfersWindow"));
    setWindowTitle(QStringLiteral("File transfers"));
    resize(480, 260);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    connect(&files, &FileTransfers::failed, this, [this, &dialogs, &mainWindow](const QString& message) {
        dialogs.warning(isVisible() ? static_cast<QWidget*>(this) : &mainWindow, message,
                        QStringLiteral("File transfer"));
    });
}

void TransfersWindow::bringUp()
{
    showAndRaise(this, Keyboard::Leave);
}

}  // namespace xuma

#include "Unit1.h"

#include "ConversationView.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FileChoices.h"
#include "OnlineList.h"
#include "TransfersList.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

// Files and the line to everyone, as the main window offers them: the menu items, a file dropped
// on the conversation, the note of the line to everyone under way. The transfers themselves are
// the messenger's (FileTransfers); their list is a window of its own.
namespace xuma {

namespace {
constexpr std::chrono::seconds kEveryoneNoteKept{10};
// The strip of files takes at most this much of the conversation view's height, about two rows:
// the conversation stays readable above it, and more rows scroll.
constexpr int kFilesStripMost = 56;

// The local files a drag carries; none when it carries anything else as well.
QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (mime == nullptr || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}
}  // namespace

void TForm1::offerFiles(FileChoices& choices)
{
    fileChoices_ = &choices;
    buildFileItems();
    buildConversationFiles();
    for (QWidget* target : {static_cast<QWidget*>(ui.Memo1->viewport()), static_cast<QWidget*>(ui.Edit1)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    connect(&messenger_, &Messenger::everyoneProgressed, this, &TForm1::showEveryoneProgress);
    connect(&messenger_, &Messenger::everyoneFinished, this, &TForm1::showEveryoneFinished);
}

void TForm1::buildFileItems()
{
    ui.SendFile1 = named(new QAction(QStringLiteral("Send file…"), ui.PopupMenu1), "SendFile1");
    ui.PopupMenu1->insertAction(ui.Close1, ui.SendFile1);
    ui.Transfers1 = named(new QAction(QStringLiteral("File transfers…"), ui.PopupMenu1), "Transfers1");
    ui.PopupMenu1->insertAction(ui.Close1, ui.Transfers1);
    connect(ui.SendFile1, &QAction::triggered, this, &TForm1::SendFile1Click);
    connect(ui.Transfers1, &QAction::triggered, this, &TForm1::transfersWanted);

    ui.PopupMenu2 = named(new QMenu(ui.combobox1), "PopupMenu2");
    ui.SendToEveryone1 = named(ui.PopupMenu2->addAction(QStringLiteral("Send to everyone online…")), "SendToEveryone1");
    connect(ui.SendToEveryone1, &QAction::triggered, this, &TForm1::SendToEveryone1Click);
    ui.combobox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.combobox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ui.SendToEveryone1->setEnabled(signedIn() && !messenger_.everyoneUnderWay());
        ui.PopupMenu2->popup(ui.combobox1->viewport()->mapToGlobal(at));
    });

    ui.everyoneNote = named(new QLabel(this), "everyoneNote");
    showAsPlainText(ui.everyoneNote);
    place(ui.everyoneNote, 310, 198, 232, 19);
    ui.everyoneNote->hide();
    everyoneNoteEnd_ = new QTimer(this);
    everyoneNoteEnd_->setSingleShot(true);
    everyoneNoteEnd_->setInterval(kEveryoneNoteKept);
    connect(everyoneNoteEnd_, &QTimer::timeout, ui.everyoneNote, &QWidget::hide);
}

void TForm1::buildConversationFiles()
{
    ui.conversationFilesList =
        new TransfersList(messenger_.files(), *fileChoices_, TransferFilter::conversationWith(conversations_.current()),
                          TransfersList::Look::OneLine);
    ui.conversationFiles = named(new QScrollArea(ui.Panel2), "conversationFiles");
    ui.conversationFiles->setWidgetResizable(true);
    ui.conversationFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.conversationFiles->setWidget(ui.conversationFilesList);
    ui.conversationFiles->hide();
    connect(this, &TForm1::currentConversationChanged, ui.conversationFilesList, [this] {
        ui.conversationFilesList->setFilter(TransferFilter::conversationWith(conversations_.current()));
    });
    connect(ui.conversationFilesList, &TransfersList::shownChanged, this, &TForm1::fitConversationFiles);
    fitConversationFiles();
}

// The strip takes the foot of the conversation view, never the message field or Send below it,
// and gives the height back when it goes. A reader at the end of the conversation stays there:
// the line that offers a file is the last one, and it is not to go out of sight under its strip.
void TForm1::fitConversationFiles()
{
    const int rows = ui.conversationFilesList->shownCount();
    const int frame = 2 * ui.conversationFiles->frameWidth();
    const int height =
        rows == 0 ? 0 : std::min(ui.conversationFilesList->sizeHint().height() + frame, kFilesStripMost);
    QScrollBar* bar = ui.Memo1->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QRect view = kConversationViewPlace;
    view.setHeight(view.height() - height);
    ui.Memo1->setGeometry(view);
    ui.conversationFiles->setGeometry(view.left(), view.bottom() + 1, view.width(), height);
    ui.conversationFiles->setVisible(rows > 0);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TForm1::SendFile1Click()
{
    if (fileChoices_ == nullptr)
        return;
    const QString file = fileChoices_->fileToSend(this);
    if (!file.isEmpty())
        sendFiles({file});
}

// Files go to the current conversation's peer, as a line does.
void TForm1::sendFiles(const QStringList& paths)
{
    switch (messenger_.sendFiles(conversations_.current(), paths)) {
    case Messenger::FilesSent::NoConversation:
        dialogs_.warning(this, QStringLiteral("Open the conversation with the one you send the file to."),
                         QStringLiteral("Send file"));
        break;
    case Messenger::FilesSent::Offline:
        warnOffline();
        break;
    case Messenger::FilesSent::Started:
        break;
    }
}

bool TForm1::fileDragEvent(QObject* watched, QEvent* event)
{
    if (fileChoices_ == nullptr || (watched != ui.Memo1->viewport() && watched != ui.Edit1))
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (localFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = localFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        sendFiles(files);
        return true;
    }
    default:
        return false;
    }
}

// The sender chats on meanwhile: the line goes out in the background, and only a note says how
// far it has come.
void TForm1::SendToEveryone1Click()
{
    if (fileChoices_ == nullptr || !signedIn())
        return;
    if (messenger_.everyoneUnderWay()) {
        dialogs_.warning(this, QStringLiteral("The last line to everyone is still on its way."),
                         QStringLiteral("Send to everyone"));
        return;
    }
    const std::optional<QString> line = fileChoices_->lineForEveryone(this);
    if (!line || line->trimmed().isEmpty())
        return;
    if (!messenger_.sendToEveryone(toFileText(*line))) {
        dialogs_.warning(this, QStringLiteral("Nobody else is online."), QStringLiteral("Send to everyone"));
        return;
    }
    // The window tests' file work is done before sendToEveryone returns: its end is shown then.
    if (messenger_.everyoneUnderWay())
        showEveryoneProgress(0, 0);
}

void TForm1::showEveryoneProgress(std::size_t done, std::size_t total)
{
    everyoneNoteEnd_->stop();
    ui.everyoneNote->setText(total == 0 ? QStringLiteral("Sending to everyone…")
                                        : QStringLiteral("Sending to everyone: %1 of %2").arg(done).arg(total));
    ui.everyoneNote->show();
}

void TForm1::showEveryoneFinished(std::size_t delivered, std::size_t offline, std::size_t failed)
{
    QString text = QStringLiteral("Sent to everyone: %1 reached").arg(delivered);
    if (offline + failed > 0)
        text += QStringLiteral(", %1 not").arg(offline + failed);
    ui.everyoneNote->setText(text);
    ui.everyoneNote->show();
    everyoneNoteEnd_->start();
}

}  // namespace xuma

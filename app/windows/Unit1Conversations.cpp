// The main window's conversations: opening and switching, Send and Close. The rules are in
// Conversations; here they are mirrored into the list, the view and the peer field.
#include "Unit1.h"

#include "ConversationView.h"
#include "Dialogs.h"
#include "FileText.h"
#include "OnlineList.h"
#include "store/Inbox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace xuma {

void TForm1::wireConversations()
{
    connect(ui.combobox1, &QListView::doubleClicked, this, [this] { combobox1DblClick(); });
    // The user's choice only, by keyboard or by a click (also on the entry already chosen); the
    // window's own changes of the row are made with signals blocked.
    connect(ui.ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ui.ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(ui.Send, &QPushButton::clicked, this, &TForm1::SendClick);
    // The peer field names the current conversation: it changes with every switch and close.
    connect(ui.Edit2, &QLineEdit::textChanged, this, &TForm1::currentConversationChanged);
}

void TForm1::combobox1DblClick()
{
    const int row = ui.combobox1->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= session_.online().size())
        return;
    if (const auto shown = conversations_.openOrSwitch(session_.online()[static_cast<std::size_t>(row)]))
        showCurrentConversation(shown->viewText);
}

void TForm1::ListBox1Click()
{
    const int row = ui.ListBox1->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= conversations_.all().size())
        return;
    showCurrentConversation(conversations_.switchTo(static_cast<std::size_t>(row)).viewText);
}

void TForm1::showConversationWith(const std::string& peer)
{
    const auto index = conversations_.find(peer);
    if (!index) {
        // Closed since: opened again, as a double-click on the name would.
        if (const auto shown = conversations_.openOrSwitch(peer))
            showCurrentConversation(shown->viewText);
        return;
    }
    {
        const QSignalBlocker quiet(ui.ListBox1);
        ui.ListBox1->setCurrentRow(static_cast<int>(*index));
    }
    ListBox1Click();
}

void TForm1::showCurrentConversation(const std::string& viewText)
{
    syncConversationList();
    ui.Memo1->setWholeText(fromFileText(viewText));
    showEarlierLines();
    ui.Edit2->setText(fromFileText(conversations_.current()));
    ui.Edit1->setFocus();
    enableSend();
}

void TForm1::enableSend()
{
    ui.Send->setEnabled(signedIn() && !conversations_.current().empty());
}

// The list mirrors the conversations: their names in order, the selected one highlighted.
// Conversations are only ever added at the end (Close takes its own row out), so a received
// line costs the new rows at most, not a pass over every name.
void TForm1::syncConversationList()
{
    const QSignalBlocker quiet(ui.ListBox1);
    const auto& all = conversations_.all();
    QStringList added;
    for (auto i = static_cast<std::size_t>(ui.ListBox1->count()); i < all.size(); ++i)
        added << shownName(all[i].peer);
    ui.ListBox1->addItems(added);
    const auto selected = conversations_.selected();
    if (selected) {
        ui.ListBox1->setCurrentRow(static_cast<int>(*selected));
        return;
    }
    // No entry is made current on purpose: the list would otherwise make its first entry current
    // when it gets the keyboard back (from the right-click menu, or by Tab), and that is a switch.
    ui.ListBox1->setCurrentIndex(QModelIndex());
    ui.ListBox1->clearSelection();
}

void TForm1::addViewLine(const std::string& line)
{
    ui.Memo1->addLines({fromFileText(line)});
}

// The record goes to the peer of the current conversation, wherever the directory lists that name
// when the record is written. The line joins the conversation, and the message field is emptied,
// only once the record is in the peer's inbox; until then the user may type on.
//
// While the share still has a line, the field still holds it (a hung share, a busy inbox): a
// second press would send it again, so it waits for the first to come back.
void TForm1::SendClick()
{
    if (lineOnItsWay_)
        return;
    const std::string peer = conversations_.current();
    const int slot = session_.slotOf(peer);
    ui.combobox1->setCurrentRow(slot);
    if (slot < 0)
        ui.combobox1->clearSelection();
    const QString typed = ui.Edit1->text();
    const std::string text = toFileText(typed);
    // Set first: the window tests' file work comes back before the call returns.
    lineOnItsWay_ = true;
    const bool sending = sendRecordTo(
        peer, text,
        [this, peer, typed, text] {
            lineOnItsWay_ = false;
            showOwnLine(peer, text);
            keepTypedSince(typed);
        },
        [this] { lineOnItsWay_ = false; });
    if (!sending)
        lineOnItsWay_ = false;
}

// The line sent leaves the message field; what was typed behind it while the share had it stays.
// A field changed elsewhere than at its end is left as the user made it.
void TForm1::keepTypedSince(const QString& sent)
{
    const QString now = ui.Edit1->text();
    if (!now.startsWith(sent))
        return;
    const int cursor = ui.Edit1->cursorPosition();
    ui.Edit1->setText(now.mid(sent.size()));
    ui.Edit1->setCursorPosition(std::max(0, cursor - static_cast<int>(sent.size())));
}

// An own line that is in the peer's inbox joins the conversation it was sent in, and shows
// when that conversation is the current one.
void TForm1::showOwnLine(const std::string& peer, const std::string& text)
{
    const auto line = conversations_.addOwnLine(peer, session_.name(), text);
    syncConversationList();
    if (line)
        addViewLine(*line);
}

// Every chat line this window sends goes this way: the slot is the one the directory gives the
// name when the record is written, and the file work is the share's.
bool TForm1::sendRecordTo(const std::string& peer, const std::string& payload, std::function<void()> onSent,
                          std::function<void()> onFailed)
{
    // Without a slot of its own this copy has no name to send under.
    if (!signedIn())
        return false;
    auto gone = [this, onFailed] {
        warnOffline();
        if (onFailed)
            onFailed();
    };
    if (!session_.send(peer, payload, std::move(onSent), std::move(onFailed), std::move(gone))) {
        warnOffline();
        return false;
    }
    return true;
}

void TForm1::warnOffline()
{
    dialogs_.warning(this, QStringLiteral("Hey! Do not trying to send message to an offline user"),
                     QStringLiteral("Beuh!"));
}

void TForm1::Close1Click()
{
    const auto selected = conversations_.selected();
    const std::string peer = selected ? conversations_.all()[*selected].peer : std::string();
    if (!conversations_.closeSelected()) {
        dialogs_.warning(this, QStringLiteral("Sellect IM that you want to close"), QStringLiteral("beuh!"));
        return;
    }
    {
        const QSignalBlocker quiet(ui.ListBox1);
        delete ui.ListBox1->takeItem(static_cast<int>(*selected));
    }
    syncConversationList();
    ui.Memo1->clear();
    ui.Edit2->clear();
    enableSend();
    conversationClosed(peer);
}

std::vector<std::string> TForm1::namesThatMatterNow() const
{
    std::vector<std::string> names;
    if (const std::string& peer = duel_.handshake().gamePeer(); !peer.empty())
        names.push_back(peer);
    const int row = ui.combobox1->currentRow();
    if (row >= 0 && static_cast<std::size_t>(row) < session_.online().size())
        names.push_back(session_.online()[static_cast<std::size_t>(row)]);
    for (const auto& conversation : conversations_.all())
        names.push_back(conversation.peer);
    return names;
}

} // namespace xuma

// The main window's conversations: opening and switching, Send and Close. The rules are in
// Conversations; here they are mirrored into the list, the view and the peer field.
#include "Unit1.h"

#include "ConversationView.h"
#include "Dialogs.h"
#include "FileText.h"
#include "OnlineList.h"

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

bool TForm1::showsConversationWith(const std::string& peer) const
{
    return isVisible() && !isMinimized() && conversations_.current() == peer;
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

// The line goes to the peer of the current conversation, wherever the directory lists that name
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
    // Set first: the window tests' file work comes back before the call returns.
    lineOnItsWay_ = true;
    messenger_.sendLine(peer, toFileText(typed), [this, typed](SendOutcome outcome) {
        lineOnItsWay_ = false;
        if (outcome == SendOutcome::Sent)
            keepTypedSince(typed);
    });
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

std::string TForm1::selectedName() const
{
    const int row = ui.combobox1->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= session_.online().size())
        return {};
    return session_.online()[static_cast<std::size_t>(row)];
}

}  // namespace xuma

// The main window's side of the local history: the earlier lines of a conversation above the
// lines of this run, the search, clearing it, and the user's switch. The history itself works
// on its own thread (History); here its answers are shown.
#include "Unit1.h"

#include "Controls.h"
#include "ConversationView.h"
#include "Dialogs.h"
#include "FileText.h"
#include "History.h"
#include "HistorySearch.h"
#include "Limits.h"
#include "UserSettings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <optional>

namespace xuma {

void TForm1::buildHistoryItems()
{
    ui.N2 = named(ui.PopupMenu1->addSeparator(), "N2");
    ui.SearchHistory1 = named(ui.PopupMenu1->addAction(QStringLiteral("Search history…")), "SearchHistory1");
    ui.SearchHistory1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The window's own as well: Ctrl+F works without the menu.
    addAction(ui.SearchHistory1);
    ui.ClearHistory1 = named(ui.PopupMenu1->addAction(QStringLiteral("Clear history…")), "ClearHistory1");
    for (QAction* item : {ui.SearchHistory1, ui.ClearHistory1})
        item->setEnabled(false);
    connect(ui.SearchHistory1, &QAction::triggered, this, &TForm1::SearchHistory1Click);
    connect(ui.ClearHistory1, &QAction::triggered, this, &TForm1::ClearHistory1Click);
    ui.historyNote =
        named(new QLabel(QStringLiteral("No history in this run: it could not be used."), ui.Panel2), "historyNote");
    ui.historyNote->setGeometry(127, 165, 270, 16);
    ui.historyNote->hide();
    connect(ui.Memo1, &ConversationView::olderWanted, this, &TForm1::showOlderLines);
}

void TForm1::showHistory(UserSettings* settings)
{
    settings_ = settings;
    if (history() == nullptr)
        return;
    ui.SearchHistory1->setEnabled(true);
    ui.ClearHistory1->setEnabled(true);
    if (settings_ != nullptr) {
        history()->setOn(settings_->historyOn());
        connect(settings_, &UserSettings::changed, this, &TForm1::historySwitched);
    }
    connect(history(), &History::failed, this, &TForm1::historyFailed);
    // It may have failed at its opening, before anyone listened.
    if (history()->hasFailed())
        historyFailed(history()->failure());
}

// A conversation closed: its lines so far are in the history, and no longer in a transcript.
void TForm1::conversationClosed(const std::string& peer)
{
    if (history() == nullptr || !history()->active())
        return;
    history()->lastLine(this, [this, peer](qint64 last) {
        if (last > 0)
            earlier_.closed(peer, last);
    });
}

void TForm1::showEarlierLines(qint64 at)
{
    const int showing = earlier_.restart();
    if (history() == nullptr || !history()->active() || !signedIn() || conversations_.current().empty())
        return;
    auto show = [this, showing, at](std::vector<HistoryLine> lines) {
        if (!earlier_.take(showing, lines))
            return;
        ui.Memo1->showEarlier(EarlierLines::shown(lines));
        if (const int found = EarlierLines::indexOf(lines, at); found >= 0)
            ui.Memo1->showEarlierLine(found);
    };
    const QString own = fromFileText(session_.name());
    const QString peer = fromFileText(conversations_.current());
    if (at == 0)
        history()->earlier(this, own, peer, earlier_.shownBefore(conversations_.current()), limits::kEarlierStep, show);
    else
        history()->around(this, own, peer, at, EarlierLines::kBeforeFound, EarlierLines::kMostAroundFound, show);
}

// One step up: the next older lines, each step a small query on the history's thread and a few
// paragraphs inserted here.
void TForm1::showOlderLines()
{
    const std::optional<qint64> before = history() != nullptr ? earlier_.nextStep() : std::nullopt;
    if (!before)
        return;
    const int showing = earlier_.showing();
    history()->earlier(this, fromFileText(session_.name()), fromFileText(conversations_.current()), *before,
                       limits::kEarlierStep, [this, showing](std::vector<HistoryLine> lines) {
                           if (earlier_.take(showing, lines))
                               ui.Memo1->addOlder(EarlierLines::shown(lines));
                       });
}

void TForm1::SearchHistory1Click()
{
    if (history() == nullptr)
        return;
    if (historySearch_ == nullptr) {
        historySearch_ = new HistorySearch(
            [this](const QString& words, int number) {
                history()->search(this, fromFileText(session_.name()), words, limits::kMostSearchResults,
                                  [this, number](std::vector<HistoryLine> lines) {
                                      if (historySearch_ != nullptr)
                                          historySearch_->showResults(number, lines);
                                  });
            },
            this);
        historySearch_->setWindowFlag(Qt::Window);
        connect(historySearch_, &HistorySearch::chosen, this, &TForm1::openAtHistoryLine);
    }
    historySearch_->show();
    historySearch_->raise();
    historySearch_->activateWindow();
}

void TForm1::openAtHistoryLine(qint64 id, const QString& peer)
{
    const auto shown = conversations_.openOrSwitch(toFileText(peer));
    if (!shown)
        return;
    showCurrentConversation(shown->viewText);
    showEarlierLines(id);
    // The user chose the line in the search: the conversation comes up to be read.
    raise();
    activateWindow();
}

void TForm1::ClearHistory1Click()
{
    if (history() == nullptr)
        return;
    if (!dialogs_.question(this,
                           QStringLiteral("Forget every conversation kept on this computer? This cannot be undone."),
                           applicationTitle_))
        return;
    earlier_.restart();
    earlier_.forgetClosed();
    ui.Memo1->showEarlier({});
    if (historySearch_ != nullptr)
        historySearch_->setWords({});
    history()->clear(this, [this](bool cleared) {
        if (!cleared && !history()->hasFailed())
            dialogs_.warning(this, QStringLiteral("The history could not be cleared."), applicationTitle_);
    });
}

void TForm1::historySwitched()
{
    const bool on = settings_->historyOn();
    if (on == history()->on())
        return;
    history()->setOn(on);
    if (on) {
        showEarlierLines();
        return;
    }
    earlier_.restart();
    ui.Memo1->showEarlier({});
}

// One message, then the chat goes on without history; the note says so for the rest of the run.
void TForm1::historyFailed(const QString& why)
{
    if (ui.historyNote->isVisibleTo(this))
        return;
    ui.historyNote->show();
    earlier_.restart();
    ui.Memo1->showEarlier({});
    dialogs_.warning(this, QStringLiteral("The history cannot be used (%1). The chat goes on without it.").arg(why),
                     applicationTitle_);
}

}  // namespace xuma

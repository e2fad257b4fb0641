/*
 * Turns typing into numbered queries and fills a list with the answers. An edit starts a short
 * timer; when it runs out, lookUp hands the words to ask_ with a fresh number, and the lines come
 * back through showResults, which compares that number with asked_. Each list item carries its
 * line's id and peer, so that choosing one can emit them without looking anything up again.
 */
#include "HistorySearch.h"

#include "Limits.h"
#include "TimeBounds.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace xuma {

namespace {
constexpr int kIdRole = Qt::UserRole;
constexpr int kPeerRole = Qt::UserRole + 1;
}  // namespace

HistorySearch::HistorySearch(Ask ask, QWidget* parent)
    : QDialog(parent), ask_(std::move(ask)), words_(new QLineEdit(this)), results_(new QListWidget(this)),
      status_(new QLabel(this))
{
    setObjectName(QStringLiteral("HistorySearch"));
    setWindowTitle(QStringLiteral("Search history"));
    words_->setObjectName(QStringLiteral("words"));
    words_->setPlaceholderText(QStringLiteral("Words to look for"));
    results_->setObjectName(QStringLiteral("results"));
    results_->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(words_);
    layout->addWidget(results_);
    layout->addWidget(status_);
    resize(520, 360);

    typing_.setSingleShot(true);
    typing_.setInterval(timeBounds::kSearchTypingPause);
    connect(&typing_, &QTimer::timeout, this, &HistorySearch::lookUp);
    // An edit while the timer runs starts the pause over, so a query goes out only once the typing
    // rests. textEdited does not fire for setText, which is why setWords calls lookUp itself.
    connect(words_, &QLineEdit::textEdited, this, [this] { typing_.start(); });
    connect(words_, &QLineEdit::returnPressed, this, [this] {
        if (results_->currentItem() != nullptr)
            choose();
    });
    connect(results_, &QListWidget::itemActivated, this, &HistorySearch::choose);
}

void HistorySearch::setWords(const QString& words)
{
    words_->setText(words);
    lookUp();
}

void HistorySearch::lookUp()
{
    // setWords and a pending edit can meet here; a timer left running would ask for the same words
    // a second time.
    typing_.stop();
    const QString words = words_->text().simplified();
    // Counted up for empty words too, so that a late answer cannot refill the cleared list: words
    // asked as 4, then the field emptied, makes asked_ 5, and answer 4 is dropped.
    ++asked_;
    if (words.isEmpty()) {
        results_->clear();
        status_->clear();
        return;
    }
    status_->setText(QStringLiteral("Searching…"));
    ask_(words, asked_);
}

QString HistorySearch::resultText(const HistoryLine& line)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(line.at).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString who = line.kind == HistoryLine::Kind::Sent ? QStringLiteral("to ") + line.peer : line.peer;
    return time + QStringLiteral("  ") + who + QStringLiteral(": ") + line.text.left(limits::kSearchResultChars);
}

void HistorySearch::showResults(int number, const std::vector<HistoryLine>& lines)
{
    if (number != asked_)
        return;
    results_->clear();
    for (const HistoryLine& line : lines) {
        auto* item = new QListWidgetItem(resultText(line), results_);
        item->setData(kIdRole, line.id);
        item->setData(kPeerRole, line.peer);
    }
    // With the first row current, Enter in the words field has something to choose at once.
    if (!lines.empty())
        results_->setCurrentRow(0);
    status_->setText(lines.empty() ? QStringLiteral("Nothing found") : QString());
}

void HistorySearch::choose()
{
    const QListWidgetItem* item = results_->currentItem();
    if (item == nullptr)
        return;
    // Out of the way of the conversation it opens, which it would stay above, and which has the
    // keyboard then: an Escape there would not reach the search. Ctrl+F brings it back as it was.
    hide();
    emit chosen(item->data(kIdRole).toLongLong(), item->data(kPeerRole).toString());
}

}  // namespace xuma

#pragma once
// The search over the history: as the user types, the matching lines with peer and time, newest
// first; choosing one (double-click or Enter) tells chosen() and puts the search away, as Escape
// does. The dialog asks for the lines and
// is given them back: the search itself runs on the history's thread.
#include "HistoryStore.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace xuma {

class HistorySearch : public QDialog {
    Q_OBJECT
public:
    // ask(words, number) looks for the words; the answer goes to showResults with that number.
    using Ask = std::function<void(const QString& words, int number)>;
    HistorySearch(Ask ask, QWidget* parent = nullptr);

    // The lines found for the words asked as `number`; answers to older words are dropped.
    void showResults(int number, const std::vector<HistoryLine>& lines);
    // What the user typed, as a test types it.
    void setWords(const QString& words);
    QListWidget* results() const { return results_; }

    // A result as the list shows it: time, peer, and the line.
    static QString resultText(const HistoryLine& line);

signals:
    void chosen(qint64 id, const QString& peer);

private:
    void lookUp();
    void choose();

    Ask ask_;
    QLineEdit* words_;
    QListWidget* results_;
    QLabel* status_;
    QTimer typing_;
    int asked_ = 0;
};

}  // namespace xuma

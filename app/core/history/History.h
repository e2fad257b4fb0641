#pragma once
// The history of conversations, run on a thread of its own: the window never waits for the
// file, and a damaged, full or locked history never stops the chat. A file that another program
// holds (a second copy writing, a backup tool) is tried again: what met it waits in memory, in
// order, and is written once the file answers. The first failure, or a file held for
// kHistoryBusyGiveUp, is told once through failed(); from then on this run goes on without
// history, writing and showing nothing.
//
// What the share thread takes from the own inbox is kept before the inbox is cut (keepInbox,
// called from the drain under the inbox's lock, waits until it is written), and a sent line
// before the window shows it as sent (keepSent, from the send's job). Both are single writes;
// the kept inbox is made lines of the conversations right after, on the history's thread, ahead
// of any later line, so lines stay in the order they happened.
#include "HistoryStore.h"
#include "WorkerThread.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xuma {

class History : public QObject {
    Q_OBJECT
public:
    using Lines = std::vector<HistoryLine>;

    // Opens the history at the path on its thread; `on` as the user's setting says.
    History(QString path, bool on, QObject* parent = nullptr);
    // Finishes the work asked for, then ends the thread. No keep may be under way on another
    // thread by then (the share thread ends first).
    ~History() override;

    // Whether lines are written and shown: the user's setting, unless the history has failed.
    bool active() const { return on_ && !failed_; }
    bool on() const { return on_; }
    void setOn(bool on) { on_ = on; }
    bool hasFailed() const { return failed_; }
    // Why it failed, as failed() told; empty while it works.
    QString failure() const;
    const QString& path() const { return path_; }

    // From any thread but the history's (the share thread), each waits until written. Names and
    // texts are the files' bytes. Nothing while the history is not active.
    void keepInbox(const std::string& own, std::string_view inboxBytes);
    void keepSent(const std::string& own, const std::string& peer, const std::string& payload);
    // Records kept already that a close gave back to the own inbox: the drain that takes them
    // again does not keep them twice.
    void givenBack(const std::string& own, std::string_view records);

    // From the window: received lines the conversations took otherwise than their records read,
    // in the order they arrived; the history keeps them as shown. Without waiting.
    void reword(const QString& own, std::vector<RewordedLine> lines);

    // From the window: a line this copy found out by itself, kept without waiting.
    void keepLocal(const QString& own, const QString& peer, const QString& text);

    // The answers run on the window's thread unless context is gone; an inactive or failed
    // history answers with nothing.
    // The `count` lines with the peer before `beforeId`, oldest first; 0 stands for the lines
    // of earlier runs only, as they were when this run started.
    void earlier(QObject* context, const QString& own, const QString& peer, qint64 beforeId, int count,
                 std::function<void(Lines)> done);
    // The lines of earlier runs with the peer from `count` lines before the line `id` on, at
    // most `most` of them, oldest first: a conversation opened at a line the search found.
    void around(QObject* context, const QString& own, const QString& peer, qint64 id, int count, int most,
                std::function<void(Lines)> done);
    // The number of the newest line kept so far; 0 for none.
    void lastLine(QObject* context, std::function<void(qint64)> done);
    void search(QObject* context, const QString& own, const QString& words, int count, std::function<void(Lines)> done);
    // Forgets every line; done(true) once it is gone, done(false) when it failed.
    void clear(QObject* context, std::function<void(bool)> done);
    // Runs done on the window's thread once everything asked for before is finished.
    void whenIdle(QObject* context, std::function<void()> done);

signals:
    // The history failed: why, in a sentence for the user. Told once.
    void failed(const QString& why);

private:
    class Worker;
    using Job = std::function<void(HistoryStore&)>;
    // Answers a question with the store, on the history's thread, unless the history has failed;
    // a HistoryError other than a busy file ends the history.
    void answer(const Job& job);
    // Runs the work on the history's thread and waits for it.
    void postAndWait(const std::function<void()>& work);
    // On the history's thread.
    void open();
    bool attempt(const std::function<void()>& work);
    void stillBusy();
    void retryWaiting();
    void catchUp();
    void write(const Job& now, const std::function<Job()>& later = {});
    static Job appending(HistoryLine line);
    void expandStep();
    template <typename Value>
    void ask(QObject* context, std::function<Value(HistoryStore&)> job, std::function<void(Value)> done, Value none,
             bool evenWhenOff = false);

    void fail(const HistoryError& error);

    QString path_;
    mutable QMutex failureLock_;
    QString failure_;
    std::atomic<bool> on_;
    std::atomic<bool> failed_{false};
    WorkerThread thread_;
    Worker* worker_;  // lives on thread_
};

}  // namespace xuma

#pragma once
// Records taken from the own inbox that the window had not shown when the program closed. They
// wait on this workstation, in a small file of the user's own for each name beside the history
// (kept whether the history is on or off, never in the data folder), and come first at that
// name's next sign-in here. The share's inbox cannot keep them: the sign-out frees the slot, and
// the next sign-in on it, whoever's, starts with an empty inbox.
//
// The records are kept as the inbox held them (sender and payload lines, the files' bytes).
// Used on the share thread only.
#include <QString>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xuma {

// The records could not be kept: why, in words for the user.
class WaitingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WaitingRecords {
public:
    // The files lie in `folder`, made (0700) when missing.
    explicit WaitingRecords(QString folder);

    // The whole records waiting for the name, in the order they were sent; empty when none, or
    // when the file cannot be read (then they stay where they are).
    std::string read(const std::string& name) const;
    // Whether anything may wait for the name: one look on this workstation, none at the share.
    bool any(const std::string& name) const;
    // The records read have reached the window: they wait no longer.
    void forget(const std::string& name) const;
    // Keeps the records behind those waiting already; throws WaitingError when they could not be
    // written. The file is replaced whole, so a crash leaves the old one or the new one.
    void add(const std::string& name, std::string_view records) const;
    // Keeps the records `at` bytes from the front of those waiting (at most at their end), as add.
    void insert(const std::string& name, std::size_t at, std::string_view records) const;

    // Where the records of the name wait: one file per name as the program compares names.
    QString pathFor(const std::string& name) const;

private:
    QString folder_;
};

// Where the records of this user wait: beside the history.
QString defaultWaitingPlace();

// For a sign-out that no session makes (the program ends without its window): what the inbox
// still holds waits in `place` for the name's next sign-in; false when it cannot.
std::function<bool(std::string_view records)> leftoversWaitFor(const QString& place, const std::string& name);

}  // namespace xuma

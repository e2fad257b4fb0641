#pragma once
// The one error type of the store. Its message is exactly the text the user reads in the
// error box: "Cannot open file <path>" or "Cannot create file <path>".
#include <exception>
#include <stdexcept>
#include <string>

namespace xuma::store {

namespace systemFile {
// Whether the system's last error on this thread is one of a share that does not answer: an I/O
// error, a connection or server gone, a request timed out. One file per system defines it.
bool lastErrorMeansNoAnswer();
}  // namespace systemFile

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Open,
        Create
    };

    // What the system said is taken at the throw, before anything else can change it.
    StoreError(Kind kind, const std::string& path, bool busy = false,
               bool noAnswer = systemFile::lastErrorMeansNoAnswer())
        : std::runtime_error((kind == Kind::Open ? "Cannot open file " : "Cannot create file ") + path), kind_(kind),
          path_(path), busy_(busy), noAnswer_(!busy && noAnswer)
    {}

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // True when the only trouble was another instance holding the file at that moment.
    bool busy() const { return busy_; }
    // True when the share itself failed the request, as a network share does while its server
    // cannot be reached: nothing about this file in particular, and it passes by itself.
    bool noAnswer() const { return noAnswer_; }

private:
    Kind kind_;
    std::string path_;
    bool busy_;
    bool noAnswer_;
};

// Whether the error is the store's and says so of itself: storeErrorIs(error, &StoreError::busy).
inline bool storeErrorIs(const std::exception_ptr& error, bool (StoreError::*says)() const)
{
    try {
        std::rethrow_exception(error);
    } catch (const StoreError& e) {
        return (e.*says)();
    } catch (...) {
        return false;
    }
}

}  // namespace xuma::store

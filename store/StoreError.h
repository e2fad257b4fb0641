#pragma once
// The one error type of the store. Its message is exactly the text the user reads in the
// error box: "Cannot open file <path>" or "Cannot create file <path>".
#include <stdexcept>
#include <string>

namespace xuma::store {

class StoreError : public std::runtime_error {
public:
    enum class Kind { Open, Create };

    StoreError(Kind kind, const std::string& path, bool busy = false)
        : std::runtime_error((kind == Kind::Open ? "Cannot open file " : "Cannot create file ") + path),
          kind_(kind), path_(path), busy_(busy) {}

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // True when the only trouble was another instance holding the file at that moment.
    bool busy() const { return busy_; }

private:
    Kind kind_;
    std::string path_;
    bool busy_;
};

} // namespace xuma::store

#pragma once
// SHA-256 of a file as it is copied. Where the system's crypto library is there (Linux builds with
// OpenSSL's libcrypto), it hashes with the processor's SHA instructions, some ten times faster
// than Qt's own code: a copy of a large file on a fast disk or network is then bound by its reads
// and writes, not by its hash. Elsewhere Qt's hash.
#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace xuma {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // The 64 lowercase hex digits of everything added; nothing may be added afterwards.
    QByteArray hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace xuma

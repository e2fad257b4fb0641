/*
 * Keeps a running digest in State, from libcrypto or Qt as XUMA_WITH_LIBCRYPTO decides, that add
 * feeds and hex finishes.
 */
#include "Sha256.h"

#if defined(XUMA_WITH_LIBCRYPTO)
#include <openssl/evp.h>
#else
#include <QCryptographicHash>
#endif

#include <stdexcept>

namespace xuma {

#if defined(XUMA_WITH_LIBCRYPTO)
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>())
{
    // On a throw the already built state_ still frees its context; EVP_MD_CTX_free accepts null.
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("no SHA-256");
}

void Sha256::add(QByteArrayView bytes)
{
    EVP_DigestUpdate(state_->context, bytes.constData(), std::size_t(bytes.size()));
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest, &length);
    // Only length bytes of the larger buffer are set: 32, giving 64 digits.
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}
#else
struct Sha256::State {
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

void Sha256::add(QByteArrayView bytes)
{
    state_->hash.addData(bytes);
}

QByteArray Sha256::hex()
{
    return state_->hash.result().toHex();
}
#endif

// Here State is complete, as unique_ptr needs to delete it.
Sha256::~Sha256() = default;

}  // namespace xuma

/*
 * Checks Ed25519 signatures given as base64 text. Both public calls load the key through the same
 * helper, and malformed input of any kind ends in false, with no reason given.
 */
#include "Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace kavu {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPtr loadKey(const QByteArray& base64)
{
    // Decoding is strict and would stop at a line break, so surrounding white space, such as a
    // file's final newline, is trimmed first.
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return KeyPtr(nullptr, &EVP_PKEY_free);
    return KeyPtr(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(decoded.decoded.constData()), 32),
                  &EVP_PKEY_free);
}

} // namespace

bool Ed25519::isValidPublicKey(const QByteArray& publicKeyBase64)
{
    return loadKey(publicKeyBase64) != nullptr;
}

bool Ed25519::verify(const QByteArray& publicKeyBase64, const QByteArray& data, const QByteArray& signatureBase64)
{
    const KeyPtr key = loadKey(publicKeyBase64);
    if (!key)
        return false;
    const auto signature = QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 hashes internally; the message is therefore
    // passed whole in one call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL answers 1 for a match and 0 or a negative number otherwise, so a plain truth test
    // would accept errors.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.decoded.constData()), 64,
                            reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()))
        == 1;
}

} // namespace kavu

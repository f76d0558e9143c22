#pragma once

#include <QByteArray>

namespace kavu {

// Ed25519 signature checks through OpenSSL's libcrypto.
class Ed25519 {
public:
    // True when `publicKey` (base64 of the 32 raw bytes) is a usable key.
    static bool isValidPublicKey(const QByteArray& publicKeyBase64);
    // True only when `signatureBase64` is a valid signature of `data`.
    static bool verify(const QByteArray& publicKeyBase64, const QByteArray& data, const QByteArray& signatureBase64);
};

} // namespace kavu

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>

namespace kavu {

// One entry of the signed update feed: a JSON object with "version",
// "displayVersion", "notes", "archive" (address), "size", "sha256" (hex)
// and "archiveSignature" (base64 Ed25519 over the archive's bytes). The
// feed's own signature (base64, over its exact bytes) is served beside it
// at the feed's address followed by ".sig".
struct UpdateItem {
    QString version;
    QString displayVersion;
    QString notes;
    QUrl archive;
    qint64 size = 0;
    QByteArray sha256;
    QByteArray archiveSignature;

    // Checks the feed's signature, then reads it. Nothing unsigned is read.
    static std::expected<UpdateItem, QString> fromSignedFeed(const QByteArray& feed, const QByteArray& signature,
                                                             const QByteArray& publicKey);
    // Checks a downloaded archive against the size, digest and signature.
    std::expected<void, QString> checkArchive(const QByteArray& bytes, const QByteArray& publicKey) const;
};

} // namespace kavu

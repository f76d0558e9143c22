/*
 * Turns the bytes of a signed update feed into an UpdateItem and later checks a downloaded archive
 * against that item. The feed's signature is verified before its JSON is parsed, so the size,
 * digest and archive signature that checkArchive() relies on come from bytes the public key
 * vouches for. Both methods stop at the first failed check and return its reason as text.
 */
#include "UpdateItem.h"

#include "Ed25519.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavu {

std::expected<UpdateItem, QString> UpdateItem::fromSignedFeed(const QByteArray& feed, const QByteArray& signature,
                                                              const QByteArray& publicKey)
{
    if (!Ed25519::verify(publicKey, feed, signature))
        return std::unexpected(QStringLiteral("the feed's signature does not verify"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    // Malformed JSON gives a null document, so this one test catches it as well as valid JSON of
    // another kind, such as an array.
    if (!document.isObject())
        return std::unexpected(QStringLiteral("the feed is not a JSON object: %1").arg(error.errorString()));
    const QJsonObject object = document.object();
    UpdateItem item;
    item.version = object.value(QStringLiteral("version")).toString();
    // The version must be read first, since it stands in when displayVersion is absent or not a
    // string.
    item.displayVersion = object.value(QStringLiteral("displayVersion")).toString(item.version);
    item.notes = object.value(QStringLiteral("notes")).toString();
    item.archive = QUrl(object.value(QStringLiteral("archive")).toString());
    // A whole number of bytes a file can have: a number past the 64-bit
    // range, negative or with a fraction is no size.
    item.size = object.value(QStringLiteral("size")).toInteger(-1);
    item.sha256 = QByteArray::fromHex(object.value(QStringLiteral("sha256")).toString().toLatin1());
    item.archiveSignature = object.value(QStringLiteral("archiveSignature")).toString().toLatin1();
    // A missing size also ends here as -1, while 0 passes.
    if (item.size < 0)
        return std::unexpected(QStringLiteral("the feed's size is not a number of bytes"));
    // SHA-256 has 32 bytes, so the feed must give 64 hex digits; a missing digest decodes to 0
    // bytes and is refused.
    if (item.version.isEmpty() || !item.archive.isValid() || item.sha256.size() != 32
        || item.archiveSignature.isEmpty())
        return std::unexpected(QStringLiteral("the feed lacks a version, archive, digest or signature"));
    return item;
}

std::expected<void, QString> UpdateItem::checkArchive(const QByteArray& bytes, const QByteArray& publicKey) const
{
    // The length is compared first because it costs nothing, before the hash and signature passes
    // over the whole archive.
    if (bytes.size() != size)
        return std::unexpected(QStringLiteral("the archive has %1 bytes, the feed says %2").arg(bytes.size()).arg(size));
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != sha256)
        return std::unexpected(QStringLiteral("the archive's digest does not match the feed"));
    if (!Ed25519::verify(publicKey, bytes, archiveSignature))
        return std::unexpected(QStringLiteral("the archive's signature does not verify"));
    return {};
}

} // namespace kavu

#pragma once

// Index bytes put together by hand, each part's check made as the writer
// makes it: what the reader refuses, it refuses for what the bytes say, not
// for a check that does not match.

#include "insights/MeetingSearchIndex.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QTimeZone>
#include <QtEndian>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include <sys/mman.h>

namespace kavu::test {

// The figures of a document's head.
struct CraftedHead {
    qint32 fields = 1;
    qint64 length = 0;
    qint32 windows = 0;
    quint32 terms = 0;
    quint32 postings = 0;
    quint32 text = 0;
};

// Little-endian words, as a document's sections hold them.
inline QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (const quint32 value : values) {
        char raw[4];
        qToLittleEndian(value, raw);
        out.append(raw, 4);
    }
    return out;
}

// One document's block: its head, then `sections` as they follow it.
inline QByteArray craftedDocument(const CraftedHead& head, const QByteArray& sections,
                                  const QString& id = QStringLiteral("crafted"))
{
    QByteArray encoded;
    {
        QDataStream out(&encoded, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << id << QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::UTC) << quint64(0) << head.fields
            << head.length << head.windows << QStringLiteral("Acta") << false << head.terms << head.postings
            << head.text;
    }
    return words({quint32(encoded.size())}) + encoded + sections;
}

// A sound document of no terms: the minutes' length and the end of the
// (empty) postings.
inline QByteArray soundDocument(const QString& id = QStringLiteral("crafted"))
{
    return craftedDocument({}, words({0, 0}), id);
}

// An index of no terms holding `blocks` under a document count of `count`
// (their number when not given).
inline QByteArray craftedIndex(const std::vector<QByteArray>& blocks, std::optional<quint32> count = std::nullopt)
{
    QByteArray bytes = MeetingSearchIndex().toBytes();
    bytes.chop(4); // its document count
    QByteArray tail;
    QDataStream out(&tail, QIODevice::WriteOnly);
    out << count.value_or(quint32(blocks.size()));
    for (const QByteArray& block : blocks) {
        out << quint32(block.size()) << MeetingSearchIndex::checkOf(block);
        out.writeRawData(block.constData(), int(block.size()));
    }
    return bytes + tail;
}

// The check the writer makes of `prefix` followed by `zeros` zero bytes: the
// bytes of a block that runs on over a hole. The zeros are pages never
// written, which take no memory.
inline std::optional<quint64> checkWithZeros(const QByteArray& prefix, qint64 zeros)
{
    const size_t size = size_t(prefix.size() + zeros);
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        return std::nullopt;
    std::memcpy(at, prefix.constData(), size_t(prefix.size()));
    const quint64 check = MeetingSearchIndex::checkOf(QByteArrayView(static_cast<const char*>(at), qsizetype(size)));
    ::munmap(at, size);
    return check;
}

// An index of two documents whose last, sound, has text that runs on over
// the `hole` bytes that follow these: its size, and its check made over the
// zeros a hole reads as.
inline std::optional<QByteArray> indexSpreadOverHole(qint64 hole)
{
    QByteArray bytes = MeetingSearchIndex().toBytes();
    bytes.chop(4); // its document count
    const QByteArray first = soundDocument(QStringLiteral("first"));
    const QByteArray last = craftedDocument({.text = quint32(hole)}, words({0, 0}));
    const std::optional<quint64> check = checkWithZeros(last, hole);
    if (!check)
        return std::nullopt;
    QDataStream out(&bytes, QIODevice::Append);
    out << quint32(2) << quint32(first.size()) << MeetingSearchIndex::checkOf(first);
    out.writeRawData(first.constData(), int(first.size()));
    out << quint32(last.size() + hole) << *check;
    out.writeRawData(last.constData(), int(last.size()));
    return bytes;
}

} // namespace kavu::test

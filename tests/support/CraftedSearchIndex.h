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

#include <initializer_list>
#include <optional>
#include <vector>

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

} // namespace kavu::test

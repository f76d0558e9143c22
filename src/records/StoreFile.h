#pragma once

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/FileWriter.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace kavu {

// One JSON file of a store. A file whose content the store could not take
// is never written over: one that could not be opened or read stays where it
// is and every write fails while it exists; one read and found undecodable
// is held until it has been moved aside.
class StoreFile {
public:
    StoreFile(QString path, const Clock& clock);

    const QString& path() const { return m_path; }

    enum class ReadState { absent, read, failed };
    struct ReadResult {
        ReadState state = ReadState::absent;
        QByteArray bytes;
        // Why it failed.
        QString error;
    };
    // An existing file that cannot be opened or read blocks writes; so does
    // one that is no regular file or is larger than any store's file.
    ReadResult read();

    // Moves an undecodable file aside as "<name>.damaged-<unix seconds>.json"
    // and releases it; a failed move keeps it held. Gives the new path either
    // way, the move's failure beside it.
    struct Aside {
        QString path;
        std::optional<FileError> failure;
    };
    Aside setAside();

    // Readies a write: a held file is first moved aside, and when that fails
    // nothing may be written; the folder is made. Fails while an unopenable
    // file is there.
    std::expected<void, FileError> prepare();
    // Prepares the write here and hands it to `writer`, keyed by the path:
    // a write that cannot be prepared fails at once, and one of this file
    // still on its way then decides nothing.
    std::expected<void, FileError> writeLater(FileWriter& writer, std::function<QByteArray()> encode, bool report);

    bool isHeld() const { return m_held || m_unopenable; }

    // "<name without .json>.damaged-<seconds>.json" in the same folder.
    static QString damagedPath(const QString& path, const QDateTime& now);

private:
    QString m_path;
    const Clock& m_clock;
    bool m_held = false;
    bool m_unopenable = false;
};

// A stored date: ISO-8601 date and time with whole seconds (a fraction of a
// second does not read).
std::optional<QDateTime> parseStoredDate(const QString& text);

} // namespace kavu

/*
 * Fills in the two size fields of a WAV file whose "data" chunk claims zero bytes though samples
 * follow it. It walks the chunks from offset 12 and writes only after the header and the chunk
 * chain have passed the checks.
 */
#include "WAVRepair.h"

#include "foundation/Log.h"
#include "foundation/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

namespace kavu::WAVRepair {

namespace {

quint32 littleEndian(const QByteArray& bytes)
{
    quint32 value = 0;
    // Lowest byte first: 10 02 00 00 in hex gives 0x0210, or 528. Fewer than four bytes leave the
    // upper part zero.
    for (int i = 0; i < std::min<qsizetype>(4, bytes.size()); ++i)
        value |= quint32(quint8(bytes[i])) << (8 * i);
    return value;
}

QByteArray bytes(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

} // namespace

bool repairIfNeeded(const QString& path)
{
    // A track is outside input: a FIFO or a device in its place is left alone.
    QFile file;
    const auto opened = openRegularFile(path, QIODevice::ReadWrite, file);
    if (!opened)
        return false;
    const qint64 size = *opened;
    // 44 bytes is the plain header alone, so 45 is the least with any audio. Above the 32-bit
    // limit the sizes could not be written.
    if (size < 45 || size > qint64(std::numeric_limits<quint32>::max()))
        return false;

    file.seek(0);
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;

    qint64 offset = 12;
    for (;;) {
        file.seek(offset);
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return false;
        const QByteArray id = chunk.left(4);
        const quint32 chunkSize = littleEndian(chunk.mid(4));
        if (id != "data") {
            // Chunks are padded to even length: a size of 5 advances 5 + 1 + 8 = 14 bytes.
            const qint64 next = offset + qint64(chunkSize) + qint64(chunkSize & 1) + 8;
            if (next + 8 > size)
                return false;
            offset = next;
            continue;
        }
        const qint64 remaining = size - offset - 8;
        if (chunkSize != 0 || remaining == 0)
            return false;
        // With "data" at offset 36 in a file of 1044 bytes, this writes 1044 - 36 - 8 = 1000, and
        // the RIFF size below becomes 1036.
        if (!file.seek(offset + 4) || file.write(bytes(quint32(remaining))) != 4)
            return false;
        if (!file.seek(4) || file.write(bytes(quint32(size - 8))) != 4)
            return false;
        if (!file.flush())
            return false;
        logLine(QStringLiteral("encabezado WAV reparado (%1, %2 bytes de audio)")
                    .arg(QFileInfo(path).fileName())
                    .arg(remaining));
        return true;
    }
}

} // namespace kavu::WAVRepair

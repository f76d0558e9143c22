/*
 * Keeps each meeting analysed into term postings, so that a query is scored from stored numbers
 * instead of reading the texts again. A document is packed into one block of bytes by analyse, and
 * decode turns a block into an Analysed that points into it, whether the block was just made,
 * spilled to an unnamed file or loaded from a saved index. Blocks name terms by their number in a
 * shared table, so the table and the documents must belong together. The documents are replaced
 * through update, ranked and search score them with the same function, and write and fromBytes
 * save and load the whole.
 */
#include "MeetingSearchIndex.h"

#include "ParallelEach.h"
#include "ReadOnlyMapping.h"
#include "SearchText.h"
#include "platform/LanguageServices.h"
#include "platform/WordEmbedding.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kavu {

// Tells update whether a document must be analysed again. It covers what analyse reads, so a new
// title alone keeps the old block. The seed is a fixed 0, not one drawn for the process, because
// the sum is stored in the block and compared again after a load.
size_t MeetingSearchIndex::digest(const MeetingSearch::Document& document)
{
    size_t seed = qHashMulti(0, document.meetingID, document.date, document.minutes);
    // Each sum seeds the next, so the order of the lines counts as well as their content.
    for (const MeetingSearch::Line& line : document.lines)
        seed = qHashMulti(seed, line.start, line.speaker, line.text);
    for (const MeetingSearch::Window& window : document.windows)
        seed = qHashMulti(seed, window.start, window.text);
    return seed;
}

namespace {

// Counts in numbers of four bytes, not in bytes. The head before the sections can have any length,
// so the numbers may lie unaligned and must be read through this function rather than a cast
// pointer.
quint32 u32At(const char* base, size_t i)
{
    return qFromLittleEndian<quint32>(base + 4 * i);
}

qint32 i32At(const char* base, size_t i)
{
    return qFromLittleEndian<qint32>(base + 4 * i);
}

void appendU32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// Fixed, so that strings and dates keep the same bytes when the program is built with a newer Qt.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

} // namespace

// Packs one document into a block and adds the terms it meets first to `terms`. The block holds,
// in this order, the head's size, the head, the field lengths, the term numbers, the posting
// starts, the postings, the ends of the window texts and the texts. A change here needs the same
// change in decode and a new kFormat.
std::shared_ptr<const MeetingSearchIndex::Analysed> MeetingSearchIndex::analyse(const MeetingSearch::Document& document,
                                                                               size_t digest, Terms& terms)
{
    const std::vector<MeetingSearch::Window> windows
        = document.windows.empty() ? MeetingSearch::windows(document.lines) : document.windows;

    struct Posting {
        int field = 0; // 0 the minutes, 1 + n the window n
        int count = 0;
        int first = 0; // position of its first term in the field
    };
    QHash<QString, std::vector<Posting>> postings;
    std::vector<int> lengths;
    lengths.reserve(windows.size() + 1);
    qint64 length = 0;
    // The scorer's own reading of a field: folded, then its terms in order.
    const auto add = [&](int field, const QString& text) {
        const QString folded = searchtext::fold(text);
        int position = 0;
        searchtext::forEachTerm(folded, [&](QStringView term) {
            // Looked up without owning the term's text; a copy is made just for a term not met
            // before in this document.
            auto it = postings.find(searchtext::borrowed(term));
            if (it == postings.end())
                it = postings.insert(term.toString(), {});
            // Fields are added in ascending order, so a posting for this field can only be the
            // last one. A term at positions 0 and 3 of the minutes ends as field 0, count 2, first
            // 0.
            if (it->empty() || it->back().field != field)
                it->push_back({field, 1, position});
            else
                ++it->back().count;
            ++position;
        });
        lengths.push_back(position);
        length += position;
    };
    // Added even when the minutes are empty: field 0 must exist, since decode expects one field
    // more than there are windows.
    add(0, document.minutes);
    for (size_t w = 0; w < windows.size(); ++w)
        add(int(w) + 1, windows[w].text);

    // Each term by its number, in the order of the numbers.
    std::vector<std::pair<quint32, const std::vector<Posting>*>> numbered;
    numbered.reserve(size_t(postings.size()));
    quint32 postingCount = 0;
    for (auto it = postings.cbegin(); it != postings.cend(); ++it) {
        // A new term takes the next free number, which is also its place in `names`. Numbers
        // already given stay as they are, so blocks made earlier remain valid.
        auto id = terms.ids.constFind(it.key());
        if (id == terms.ids.cend()) {
            id = terms.ids.insert(it.key(), quint32(terms.names.size()));
            terms.names.push_back(it.key());
        }
        numbered.emplace_back(*id, &*it);
        postingCount += quint32(it->size());
    }
    // The hash gives its terms in no fixed order, while find searches by halving and decode
    // refuses numbers that do not rise.
    std::ranges::sort(numbered, {}, &std::pair<quint32, const std::vector<Posting>*>::first);

    // Text that UTF-8 cannot carry back as it was (a lone surrogate) is kept as UTF-16.
    const bool wide = std::ranges::any_of(windows, [](const MeetingSearch::Window& w) {
        return !QStringView(w.text).isValidUtf16();
    });
    QByteArray text;
    std::vector<quint32> textEnds;
    textEnds.reserve(windows.size());
    for (const MeetingSearch::Window& window : windows) {
        if (wide) {
            const qsizetype at = text.size();
            text.resize(at + window.text.size() * 2);
            qToLittleEndian<char16_t>(window.text.utf16(), window.text.size(), text.data() + at);
        } else {
            text += window.text.toUtf8();
        }
        // Ends are counted in bytes of the stored text: windows of 10 and 5 bytes end at 10 and
        // 15, and each begins where the one before it ends.
        textEnds.push_back(quint32(text.size()));
    }

    QByteArray head;
    {
        QDataStream out(&head, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        // decode reads these values back in the same order and with the same types.
        out << document.meetingID << document.date << quint64(digest) << qint32(lengths.size())
            << qint64(length) << qint32(windows.size()) << document.minutes << wide
            << quint32(numbered.size()) << postingCount << quint32(text.size());
    }
    QByteArray bytes;
    // The exact final size, so the array grows once. With 3 fields, 10 terms, 14 postings and 2
    // windows the number sections take 4 * (3 + 21 + 42 + 2) = 272 bytes.
    bytes.reserve(4 + head.size() + 4 * qsizetype(lengths.size() + 2 * numbered.size() + 1 + 3 * postingCount
                                                     + textEnds.size())
                  + text.size());
    appendU32(bytes, quint32(head.size()));
    bytes += head;
    for (const int value : lengths)
        appendU32(bytes, quint32(value));
    for (const auto& [id, list] : numbered)
        appendU32(bytes, id);
    // Terms with 2, 1 and 3 postings get the starts 0, 2, 3 and the closing 6. The extra entry
    // gives the last term an end like the others.
    quint32 start = 0;
    for (const auto& [id, list] : numbered) {
        appendU32(bytes, start);
        start += quint32(list->size());
    }
    appendU32(bytes, start);
    for (const auto& [id, list] : numbered)
        for (const Posting& posting : *list) {
            appendU32(bytes, quint32(posting.field));
            appendU32(bytes, quint32(posting.count));
            appendU32(bytes, quint32(posting.first));
        }
    for (const quint32 end : textEnds)
        appendU32(bytes, end);
    bytes += text;
    auto keep = std::make_shared<const QByteArray>(std::move(bytes));
    // Taken before `keep` is handed over; the bytes stay where they are, as only the pointer to
    // them moves.
    const QByteArrayView view(*keep);
    return decode(view, std::move(keep), quint32(terms.names.size()));
}

// Gives null for a block that does not hold together. The result points into `bytes` instead of
// copying the sections, so `keep` must own that memory. `termCount` is the size of the table the
// block's numbers refer to, and `paged` marks a block whose pages can be dropped and read again
// from a file.
std::shared_ptr<const MeetingSearchIndex::Analysed> MeetingSearchIndex::decode(QByteArrayView bytes,
                                                                              std::shared_ptr<const void> keep,
                                                                              quint32 termCount, bool paged)
{
    if (bytes.size() < 4)
        return nullptr;
    const quint32 headSize = u32At(bytes.data(), 0);
    if (qint64(headSize) > bytes.size() - 4)
        return nullptr;
    auto analysed = std::make_shared<Analysed>();
    analysed->paged = paged;
    quint32 textSize = 0;
    {
        // Wraps the head without copying it; what the stream reads out are values of their own.
        const QByteArray head = QByteArray::fromRawData(bytes.data() + 4, qsizetype(headSize));
        QDataStream in(head);
        in.setVersion(kStreamVersion);
        quint64 digest = 0;
        qint32 fields = 0, windows = 0;
        qint64 length = 0;
        in >> analysed->meetingID >> analysed->date >> digest >> fields >> length >> windows >> analysed->minutes
            >> analysed->wideText >> analysed->termCount >> analysed->postingCount >> textSize;
        // In 64 bits: a window count at the top of its range must not wrap.
        if (in.status() != QDataStream::Ok || !in.atEnd() || windows < 0 || qint64(fields) != qint64(windows) + 1
            || length < 0)
            return nullptr;
        analysed->digest = size_t(digest);
        analysed->fields = fields;
        analysed->length = length;
        analysed->windows = windows;
    }
    // The sections must fill the block exactly. Every count is below 2^32,
    // so the sum cannot wrap in 64 bits.
    const qint64 terms = analysed->termCount;
    const qint64 postings = analysed->postingCount;
    const qint64 expected = 4 + qint64(headSize) + 4 * (qint64(analysed->fields) + 2 * terms + 1 + 3 * postings
                                                       + qint64(analysed->windows))
        + qint64(textSize);
    if (expected != bytes.size())
        return nullptr;
    // From here every section lies inside the block.
    const char* at = bytes.data() + 4 + headSize;
    analysed->lengths = at;
    at += 4 * qint64(analysed->fields);
    analysed->terms = at;
    at += 4 * terms;
    analysed->starts = at;
    at += 4 * (terms + 1);
    analysed->postings = at;
    at += 12 * postings;
    analysed->textEnds = at;
    at += 4 * qint64(analysed->windows);
    analysed->text = QByteArrayView(at, qsizetype(textSize));

    // Nothing read later may point outside the block.
    for (qint64 t = 0; t < terms; ++t) {
        // Strictly rising numbers are what find relies on, and they also rule out the same term
        // twice. The upper bound matters to write, which uses the numbers as indexes into its
        // tables.
        const quint32 id = u32At(analysed->terms, size_t(t));
        if (id >= termCount || (t > 0 && id <= u32At(analysed->terms, size_t(t - 1))))
            return nullptr;
    }
    // A first start of 0, a last one equal to the number of postings and no fall in between
    // together keep each term's range inside the postings.
    if (u32At(analysed->starts, 0) != 0 || u32At(analysed->starts, size_t(terms)) != quint32(postings))
        return nullptr;
    for (qint64 t = 0; t < terms; ++t)
        if (u32At(analysed->starts, size_t(t)) > u32At(analysed->starts, size_t(t + 1)))
            return nullptr;
    for (qint64 p = 0; p < postings; ++p) {
        // A posting takes three numbers and the field is the first of them.
        const qint32 field = i32At(analysed->postings, size_t(3 * p));
        if (field < 0 || field >= analysed->fields)
            return nullptr;
    }
    // The fields' lengths add up to the total the scorer sums over all documents.
    qint64 lengths = 0;
    for (int f = 0; f < analysed->fields; ++f) {
        const qint32 length = i32At(analysed->lengths, size_t(f));
        if (length < 0)
            return nullptr;
        lengths += length;
    }
    if (lengths != analysed->length)
        return nullptr;
    quint32 previous = 0;
    for (int w = 0; w < analysed->windows; ++w) {
        const quint32 end = u32At(analysed->textEnds, size_t(w));
        // Ends that do not fall give each window a length of zero or more. In UTF-16 an odd end
        // would cut a code unit in two.
        if (end < previous || end > textSize || (analysed->wideText && end % 2 != 0))
            return nullptr;
        previous = end;
    }
    analysed->keep = std::move(keep);
    analysed->bytes = bytes;
    return analysed;
}

int MeetingSearchIndex::Analysed::lengthOf(int field) const
{
    return i32At(lengths, size_t(field));
}

// Searches the rising term numbers by halving, with `high` just past the part still open. The pair
// is the term's range of postings, its end not included, and nothing when the document lacks the
// term.
std::optional<std::pair<quint32, quint32>> MeetingSearchIndex::Analysed::find(quint32 term) const
{
    quint32 low = 0, high = termCount;
    while (low < high) {
        const quint32 middle = low + (high - low) / 2;
        const quint32 id = u32At(terms, middle);
        if (id == term)
            return std::pair(u32At(starts, middle), u32At(starts, middle + 1));
        if (id < term)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

void MeetingSearchIndex::Analysed::posting(quint32 i, int& field, int& count, int& first) const
{
    // Three numbers to a posting, so posting 5 is read from numbers 15, 16 and 17.
    field = i32At(postings, 3 * size_t(i));
    count = i32At(postings, 3 * size_t(i) + 1);
    first = i32At(postings, 3 * size_t(i) + 2);
}

QString MeetingSearchIndex::Analysed::windowText(int window) const
{
    const quint32 begin = window == 0 ? 0 : u32At(textEnds, size_t(window) - 1);
    const quint32 end = u32At(textEnds, size_t(window));
    // Looked at again on each call, as the ends may come from a mapped file and are read from it
    // anew. A range that no longer fits gives an empty text.
    if (begin > end || end > quint32(text.size()))
        return QString();
    const QByteArrayView part = text.sliced(begin, end - begin);
    if (!wideText)
        return QString::fromUtf8(part);
    QString out(part.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(part.data(), out.size(), out.data());
    return out;
}

// Makes these documents the whole index. Going through update lets unchanged ones keep their
// blocks, while those not in the list drop out. The order is taken first, because the documents
// are moved away.
void MeetingSearchIndex::assign(std::vector<MeetingSearch::Document> documents)
{
    QStringList order;
    for (const MeetingSearch::Document& document : documents)
        order.append(document.meetingID);
    update(order, std::move(documents));
}

// `changed` holds the documents to look at and `order` the meetings the index shall have, in their
// sequence. A meeting in `order` but not in `changed` keeps its block, one in neither the old
// index nor `changed` is passed over, and one missing from `order` is dropped. With `more`, the
// counts go on from the call before.
void MeetingSearchIndex::update(const QStringList& order, std::vector<MeetingSearch::Document> changed, bool more)
{
    QHash<QString, std::shared_ptr<const Analysed>> before;
    for (const std::shared_ptr<const Analysed>& analysed : m_documents)
        before.insert(analysed->meetingID, analysed);
    QHash<QString, std::shared_ptr<const Analysed>> made;
    if (!more)
        m_read = m_analysed = 0;
    m_read += qsizetype(changed.size());
    // New terms go into a copy: other copies of the index keep reading theirs.
    std::shared_ptr<Terms> terms;
    for (MeetingSearch::Document& document : changed) {
        const size_t sum = digest(document);
        const auto kept = before.constFind(document.meetingID);
        // The same digest means the same content, so the block is shared instead of made again.
        if (kept != before.cend() && (*kept)->digest == sum) {
            made.insert(document.meetingID, *kept);
            continue;
        }
        // Copied at the first document that needs analysing and shared by the rest, so an update
        // without real changes costs no copy.
        if (!terms)
            terms = std::make_shared<Terms>(*m_terms);
        made.insert(document.meetingID, analyse(document, sum, *terms));
        ++m_analysed;
    }
    // Terms were only added at the end, so blocks kept from before still name the right ones in
    // the new table.
    if (terms)
        m_terms = std::move(terms);
    std::vector<std::shared_ptr<const Analysed>> next;
    next.reserve(size_t(order.size()));
    for (const QString& id : order) {
        // A block made in this call goes before the old one of the same meeting.
        if (const auto it = made.constFind(id); it != made.cend())
            next.push_back(*it);
        else if (const auto kept = before.constFind(id); kept != before.cend())
            next.push_back(*kept);
    }
    m_documents = std::move(next);
}

QHash<QString, QString> MeetingSearchIndex::minutes() const
{
    QHash<QString, QString> out;
    out.reserve(qsizetype(m_documents.size()));
    for (const std::shared_ptr<const Analysed>& analysed : m_documents)
        out.insert(analysed->meetingID, analysed->minutes);
    return out;
}

namespace {

constexpr char kMagic[4] = {'K', 'S', 'I', 'X'};
// Must rise with each change of the file's or a block's layout, as fromBytes refuses other
// numbers.
constexpr quint32 kFormat = 2;

} // namespace

// Damage, not forgery, is what it looks for, so it takes eight bytes a step
// (a start checks the whole file, some hundred megabytes); each step's
// multiply and rotation spread any changed bit over the sum. What passes it
// is still checked before use.
quint64 MeetingSearchIndex::checkOf(QByteArrayView bytes)
{
    constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;
    // The lanes start from different values and do not depend on one another until they are joined
    // below.
    quint64 lanes[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
    const char* at = bytes.data();
    // Of 100 bytes, 96 go through the lanes and the last 4 one at a time.
    const qsizetype whole = bytes.size() / 32 * 32;
    for (qsizetype i = 0; i < whole; i += 32)
        for (int lane = 0; lane < 4; ++lane) {
            const quint64 word = qFromLittleEndian<quint64>(at + i + 8 * lane);
            lanes[lane] = std::rotl(lanes[lane] + word * kPrime2, 31) * kPrime1;
        }
    // The size takes part in the sum, not just the content.
    quint64 sum = quint64(bytes.size()) * kPrime1;
    for (const quint64 lane : lanes)
        sum = std::rotl(sum ^ (std::rotl(lane * kPrime2, 31) * kPrime1), 27) * kPrime1 + kPrime2;
    for (qsizetype i = whole; i < bytes.size(); ++i)
        sum = std::rotl(sum ^ (quint64(quint8(at[i])) * kPrime1), 11) * kPrime2;
    // Carries the high bits down, where the multiplications alone would not bring them.
    sum ^= sum >> 33;
    sum *= kPrime2;
    sum ^= sum >> 29;
    return sum;
}

// Puts `ahead` before the index in the same array. Reading starts at the magic, so a caller must
// step over those bytes before fromBytes.
QByteArray MeetingSearchIndex::toBytes(const QByteArray& ahead) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, ahead);
    return bytes;
}

// The file: magic, format, the terms (size, check, bytes), the number of
// documents, then each document's block (size, check, bytes).
bool MeetingSearchIndex::write(QIODevice& out, const QByteArray& ahead) const
{
    // Only the terms some document uses are written, renumbered in their
    // order so that each document's numbers stay ascending.
    std::vector<char> used(m_terms->names.size(), 0);
    for (const std::shared_ptr<const Analysed>& analysed : m_documents) {
        for (quint32 t = 0; t < analysed->termCount; ++t)
            used[u32At(analysed->terms, t)] = 1;
        // Reading the term numbers mapped these pages in; giving them back keeps this pass from
        // holding the whole file in memory.
        if (analysed->paged)
            letGo(analysed->bytes);
    }
    std::vector<quint32> renumbered(used.size(), 0);
    QByteArray terms;
    {
        quint32 count = 0;
        // With terms 1 and 3 of five unused, terms 0, 2 and 4 become 0, 1 and 2. Their order
        // stays, so the rewritten blocks still pass decode's test for rising numbers.
        for (size_t id = 0; id < used.size(); ++id)
            if (used[id])
                renumbered[id] = count++;
        QDataStream out(&terms, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << count;
        for (size_t id = 0; id < used.size(); ++id)
            if (used[id])
                out << m_terms->names[id];
    }
    QByteArray head = ahead;
    {
        // Appends behind the caller's bytes, so both go out in one write.
        QDataStream stream(&head, QIODevice::Append);
        stream.setVersion(kStreamVersion);
        stream.writeRawData(kMagic, sizeof kMagic);
        stream << kFormat << quint32(terms.size()) << checkOf(terms);
        stream.writeRawData(terms.constData(), int(terms.size()));
        stream << quint32(m_documents.size());
    }
    if (out.write(head) != head.size())
        return false;
    // Each document's size, check and block, made on every core a batch at a
    // time into one piece written whole: the index is never copied at once
    // (at a thousand long meetings it is some hundred megabytes), and large
    // writes keep the file in large pages of the page cache, which the next
    // start maps quickly.
    constexpr size_t kBatch = 64;
    QByteArray piece;
    std::vector<qsizetype> at;
    for (size_t first = 0; first < m_documents.size(); first += kBatch) {
        const size_t count = std::min(kBatch, m_documents.size() - first);
        at.assign(count, 0);
        qsizetype size = 0;
        // Places are fixed before the threads start, so each fills its own stretch without a lock.
        // The 12 bytes are the size (4) and the check (8): blocks of 100 and 50 bytes start at 0
        // and 112, and the piece takes 174.
        for (size_t i = 0; i < count; ++i) {
            at[i] = size;
            size += 12 + m_documents[first + i]->bytes.size();
        }
        piece.resize(size);
        parallelEach(count, 0, [&](size_t i) {
            const Analysed& analysed = *m_documents[first + i];
            char* block = piece.data() + at[i];
            char* body = block + 12;
            std::memcpy(body, analysed.bytes.data(), size_t(analysed.bytes.size()));
            // The term numbers lie at the same offset in the copy. The copy is what gets
            // renumbered, since the original still belongs to the table in use and may be shared
            // with other copies of the index.
            char* ids = body + (analysed.terms - analysed.bytes.data());
            for (quint32 t = 0; t < analysed.termCount; ++t)
                qToLittleEndian(renumbered[u32At(analysed.terms, t)], ids + 4 * size_t(t));
            // Big-endian, unlike the numbers inside the block, and fromBytes reads both fields
            // that way.
            qToBigEndian(quint32(analysed.bytes.size()), block);
            // Taken after the renumbering, because it must match the bytes as written.
            qToBigEndian(checkOf(QByteArrayView(body, analysed.bytes.size())), block + 4);
        });
        if (out.write(piece) != piece.size())
            return false;
        // Read from a file, the batch's pages go back: writing the index
        // would otherwise map all of it.
        for (size_t i = 0; i < count; ++i)
            if (m_documents[first + i]->paged)
                letGo(m_documents[first + i]->bytes);
    }
    return true;
}

namespace {

bool writeAll(int fd, const char* data, size_t size, off_t at)
{
    // One call may write less than asked, so the rest is tried again from where it stopped. An
    // interrupted call is repeated; a result of zero counts as failure, or the loop might not end.
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= size_t(done);
        at += done;
    }
    return true;
}

} // namespace

// Moves the blocks still held in memory to a mapped file in `folder` and returns how many moved.
// When the file cannot be made, filled or mapped, it returns 0 and the documents stay as they are.
qsizetype MeetingSearchIndex::spill(const QString& folder)
{
    std::vector<size_t> which;
    off_t total = 0;
    for (size_t i = 0; i < m_documents.size(); ++i)
        if (!m_documents[i]->paged) {
            which.push_back(i);
            // Rounded up to a multiple of eight, so 13 bytes take 16. The loop that writes the
            // blocks must round the same way, or they would not fit the space set aside here.
            total += (m_documents[i]->bytes.size() + 7) / 8 * 8;
        }
    if (which.empty() || total == 0)
        return 0;
    // Unnamed, so nothing is left behind however the run ends; its blocks
    // taken at once, so writing its pages out later cannot fail for space.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    bool written = ::posix_fallocate(fd, 0, total) == 0;
    std::vector<off_t> at(which.size(), 0);
    off_t end = 0;
    for (size_t k = 0; written && k < which.size(); ++k) {
        const QByteArrayView bytes = m_documents[which[k]]->bytes;
        at[k] = end;
        written = writeAll(fd, bytes.data(), size_t(bytes.size()), end);
        end += (bytes.size() + 7) / 8 * 8;
    }
    auto mapping = std::make_shared<ReadOnlyMapping>();
    if (written) {
        mapping->size = size_t(total);
        // The mapping holds the file by itself, so the descriptor can be closed right after and
        // the unnamed file lasts as long as the mapping.
        mapping->address = ::mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, fd, 0);
    }
    ::close(fd);
    // This also covers a failed write, where nothing was mapped, so a fresh ReadOnlyMapping has to
    // hold MAP_FAILED as its address.
    if (mapping->address == MAP_FAILED)
        return 0;
    const auto* base = static_cast<const char*>(mapping->address);
    const quint32 termCount = quint32(m_terms->names.size());
    qsizetype moved = 0;
    for (size_t k = 0; k < which.size(); ++k) {
        std::shared_ptr<const Analysed>& document = m_documents[which[k]];
        const QByteArrayView bytes(base + at[k], document->bytes.size());
        // Each document shares in owning the mapping through `keep`. A block that does not read
        // back soundly leaves the one in memory in place.
        if (auto read = decode(bytes, mapping, termCount, true)) {
            document = std::move(read);
            ++moved;
        }
    }
    // Reading them back checked every page: they go until a query reads them.
    ::madvise(mapping->address, mapping->size, MADV_DONTNEED);
    return moved;
}

// Meant for blocks mapped from a file, whose pages come back from it at the next read. Ordinary
// memory would lose its content, which is why callers test `paged` first.
void MeetingSearchIndex::letGo(QByteArrayView bytes)
{
    advisePages(bytes, MADV_DONTNEED);
}

std::optional<MeetingSearchIndex> MeetingSearchIndex::fromBytes(const QByteArray& bytes)
{
    // The documents point into this array, so it is held on the heap and shared among them.
    auto keep = std::make_shared<const QByteArray>(bytes);
    const QByteArrayView view(*keep);
    return fromBytes(view, std::move(keep));
}

std::optional<MeetingSearchIndex> MeetingSearchIndex::fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep)
{
    return fromBytes(bytes, std::move(keep), PageHints{});
}

// Reads what write made, from the magic on. The first thing that does not fit ends the read with
// nothing, though `soFar` may by then have been given an index of the earlier documents. The bytes
// must stay valid as long as `keep` lives.
std::optional<MeetingSearchIndex> MeetingSearchIndex::fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep,
                                                                const PageHints& hints)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QDataStream in(raw);
    in.setVersion(kStreamVersion);
    char magic[sizeof kMagic] = {};
    if (in.readRawData(magic, sizeof magic) != int(sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    quint32 format = 0, termsSize = 0;
    quint64 termsCheck = 0;
    in >> format >> termsSize >> termsCheck;
    // The position is kept by hand from here, since the blocks are taken straight from `bytes` and
    // not through the stream.
    qint64 at = in.device()->pos();
    if (in.status() != QDataStream::Ok || format != kFormat || qint64(termsSize) > bytes.size() - at)
        return std::nullopt;
    const QByteArrayView termBytes = bytes.sliced(at, termsSize);
    // The sum is compared before a name is read, and the stream then steps over the terms to the
    // document count.
    if (checkOf(termBytes) != termsCheck || in.skipRawData(int(termsSize)) != int(termsSize))
        return std::nullopt;
    at += termsSize;

    auto terms = std::make_shared<Terms>();
    {
        const QByteArray raw = QByteArray::fromRawData(termBytes.data(), termBytes.size());
        QDataStream read(raw);
        read.setVersion(kStreamVersion);
        quint32 count = 0;
        read >> count;
        // A name takes its length at least; the room is made as names are
        // read, not from the count (the bytes behind it may be a hole).
        if (read.status() != QDataStream::Ok || qint64(count) > (termBytes.size() - 4) / 4)
            return std::nullopt;
        for (quint32 i = 0; i < count; ++i) {
            QString name;
            read >> name;
            // A name listed twice would have two numbers, of which a lookup could give just one,
            // and postings under the other would not be found.
            if (read.status() != QDataStream::Ok || terms->ids.contains(name))
                return std::nullopt;
            terms->ids.insert(name, i);
            terms->names.push_back(std::move(name));
        }
        // Bytes left over mean that the count and the names disagree.
        if (!read.atEnd())
            return std::nullopt;
    }

    quint32 count = 0;
    in >> count;
    at += 4;
    // A document takes its size, its check and its head's size at least.
    constexpr qint64 kMinDocumentBytes = 12 + 4;
    if (in.status() != QDataStream::Ok || qint64(count) > (bytes.size() - at) / kMinDocumentBytes)
        return std::nullopt;
    // A stretch of a few megabytes at a time: its documents' heads are read,
    // then the documents are checked and read on every core. Not all heads
    // first: touching a head can map the huge page around it, and so all of
    // a mapped file at once.
    struct Part {
        QByteArrayView bytes;
        quint64 check = 0;
    };
    // Grown a stretch at a time, as the bytes behind the count are found.
    std::vector<Part> parts;
    MeetingSearchIndex index;
    const quint32 termCount = quint32(terms->names.size());
    size_t given = 0; // documents handed to `soFar` so far
    while (parts.size() < count) {
        const size_t first = parts.size();
        const qint64 from = at;
        // A stretch takes at least one document, however large, or a block longer than `stretch`
        // would stop the loop from moving on.
        while (parts.size() < count && (parts.size() == first || at - from < hints.stretch)) {
            if (bytes.size() - at < 12)
                return std::nullopt;
            const quint32 size = qFromBigEndian<quint32>(bytes.data() + at);
            const quint64 check = qFromBigEndian<quint64>(bytes.data() + at + 4);
            at += 12;
            if (qint64(size) > bytes.size() - at)
                return std::nullopt;
            // A view of the block; its content is first read by the threads below.
            parts.push_back({bytes.sliced(at, qsizetype(size)), check});
            at += size;
        }
        const QByteArrayView stretch = bytes.sliced(from, at - from);
        if (hints.before)
            hints.before(stretch);
        // Resized before the threads start, so each writes to its own slot and the vector does not
        // move under them.
        index.m_documents.resize(parts.size());
        parallelEach(parts.size() - first, 0, [&](size_t i) {
            const Part& part = parts[first + i];
            // A wrong sum leaves the slot null, as a failed decode does, and the test after the
            // loop finds either.
            if (checkOf(part.bytes) == part.check)
                index.m_documents[first + i] = decode(part.bytes, keep, termCount, hints.mapped);
        }, 1);
        if (hints.after)
            hints.after(stretch);
        // A stretch with a block not sound ends the read: nothing more is
        // held for a file already refused.
        if (!std::all_of(index.m_documents.begin() + qsizetype(first), index.m_documents.end(),
                         [](const auto& analysed) { return analysed != nullptr; }))
            return std::nullopt;
        // Given after the first stretch and then whenever the number has at least doubled: with
        // ten documents a stretch, at 10, 20, 40 and 80. This keeps the copying of pointers in
        // proportion to the whole. The complete index is not given here, as it is the return
        // value.
        if (hints.soFar && parts.size() < count && parts.size() >= 2 * given) {
            given = parts.size();
            MeetingSearchIndex part;
            // The table is already complete and is shared, so a partial index can answer queries
            // by itself.
            part.m_terms = terms;
            part.m_documents.assign(index.m_documents.begin(), index.m_documents.begin() + qsizetype(given));
            hints.soFar(part);
        }
    }
    // Nothing may follow the last document.
    if (at != bytes.size())
        return std::nullopt;
    index.m_terms = std::move(terms);
    return index;
}

QStringList MeetingSearchIndex::rank(const QString& query, const QDateTime& now) const
{
    QStringList ids;
    for (const Ranked& ranked : this->ranked(query, now))
        ids.append(ranked.meetingID);
    return ids;
}

// Meetings best first, with their scores. A named period is strict here: when no meeting falls in
// it the result is empty, whereas search goes on to look at all of them.
std::vector<MeetingSearchIndex::Ranked> MeetingSearchIndex::ranked(const QString& query, const QDateTime& now) const
{
    const std::optional<DateInterval> range = MeetingSearch::dateRange(query, now);
    std::vector<const Analysed*> taking;
    taking.reserve(m_documents.size());
    for (const std::shared_ptr<const Analysed>& analysed : m_documents) {
        if (!range || range->contains(analysed->date))
            taking.push_back(analysed.get());
    }
    if (range && taking.empty())
        return {};

    const QHash<QString, double> weights = MeetingSearch::rankWeights(query, range.has_value());
    std::vector<size_t> order(taking.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<Ranked> out;
    // Without terms to score, as for "last week" alone, the meetings taking part are listed newest
    // first with a score of 0.
    if (weights.isEmpty()) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return taking[a]->date > taking[b]->date; });
        for (const size_t i : order)
            out.push_back({taking[i]->meetingID, 0.0});
        return out;
    }

    // Only the totals are needed, so the scores of single windows are not collected.
    const std::vector<MeetingSearch::Scored> scored = score(taking, weights, false);
    std::vector<double> totals(taking.size());
    for (size_t d = 0; d < taking.size(); ++d)
        totals[d] = scored[d].total;

    // Drops meetings that hold none of the terms. Written as a negation, it would drop a total
    // that is not a number too.
    std::erase_if(order, [&](size_t i) { return !(totals[i] > 0); });
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Equal totals put the newer meeting first, and the stable sort leaves equal dates in the
        // order of the index.
        if (totals[a] != totals[b])
            return totals[a] > totals[b];
        return taking[a]->date > taking[b]->date;
    });
    for (const size_t i : order)
        out.push_back({taking[i]->meetingID, totals[i]});
    return out;
}

// Computes the scorer's BM25 from postings alone. The results stand in the order of `taking`. The
// figures of the collection come from these documents, so the same meeting can score differently
// under another period.
std::vector<MeetingSearch::Scored> MeetingSearchIndex::score(const std::vector<const Analysed*>& taking,
                                                            const QHash<QString, double>& weights, bool windows) const
{
    std::vector<MeetingSearch::Scored> out(taking.size());
    if (weights.isEmpty())
        return out;
    // A query term no document holds still counts in the order of the
    // weights; it finds nothing.
    constexpr quint32 kNowhere = std::numeric_limits<quint32>::max();
    std::vector<quint32> queryTerms;
    std::vector<double> queryWeights;
    for (auto it = weights.constBegin(); it != weights.constEnd(); ++it) {
        queryTerms.push_back(m_terms->ids.value(it.key(), kNowhere));
        queryWeights.push_back(it.value());
    }

    // The collection's figures over the documents taking part, as the scorer
    // counts them: fields, their total length, fields holding each term.
    qint64 fieldCount = 0;
    qint64 totalLength = 0;
    // Counts fields, not documents: a term in the minutes and in two windows of one meeting counts
    // 3.
    std::vector<qint64> df(queryTerms.size(), 0);
    // Each document's postings of each query term, as [begin, end).
    using Range = std::pair<quint32, quint32>;
    // One flat table with a row for each document, so term q of document d is at d * terms + q. An
    // empty range stands for a term not found.
    std::vector<Range> found(taking.size() * queryTerms.size(), Range(0, 0));
    for (size_t d = 0; d < taking.size(); ++d) {
        fieldCount += taking[d]->fields;
        totalLength += taking[d]->length;
        for (size_t q = 0; q < queryTerms.size(); ++q) {
            if (queryTerms[q] == kNowhere)
                continue;
            const std::optional<Range> range = taking[d]->find(queryTerms[q]);
            if (!range)
                continue;
            found[d * queryTerms.size() + q] = *range;
            // A term has one posting for each field that holds it, so the length of the range is
            // the number of fields.
            df[q] += qint64(range->second - range->first);
        }
    }
    const double n = double(fieldCount);
    // Held at 1 or more, so that the division by it below works even when the fields are empty.
    const double average = std::max(1.0, double(totalLength) / (fieldCount == 0 ? 1.0 : n));

    struct Hit {
        int field;
        int first;
        int term;
        int count;
    };
    std::vector<Hit> hits;
    for (size_t d = 0; d < taking.size(); ++d) {
        const Analysed& document = *taking[d];
        hits.clear();
        for (size_t q = 0; q < queryTerms.size(); ++q) {
            // Bounded again: a mapped file changed behind the index must not lead outside it.
            const Range range = found[d * queryTerms.size() + q];
            for (quint32 p = range.first; p < std::min(range.second, document.postingCount); ++p) {
                Hit hit{0, 0, int(q), 0};
                document.posting(p, hit.field, hit.count, hit.first);
                if (hit.field >= 0 && hit.field < document.fields)
                    hits.push_back(hit);
            }
        }
        if (hits.empty())
            continue;
        // Within a field the scorer adds the terms in the order they first
        // appear there; the same order gives the same sums to the last bit.
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.field != b.field ? a.field < b.field : a.first < b.first; });
        MeetingSearch::Scored& scored = out[d];
        double minutes = 0;
        double best = 0;
        double second = 0;
        for (size_t i = 0; i < hits.size();) {
            const int field = hits[i].field;
            const double length = double(document.lengthOf(field));
            double sum = 0;
            for (; i < hits.size() && hits[i].field == field; ++i) {
                const Hit& hit = hits[i];
                const double dfs = double(df[size_t(hit.term)]);
                // The 1.0 inside the logarithm keeps the value above zero even for a term found in
                // all fields. With 10 fields, 2 of them holding the term, it is log(8.5 / 2.5 +
                // 1), about 1.48.
                const double idf = std::log((n - dfs + 0.5) / (dfs + 0.5) + 1.0);
                const double tf = hit.count;
                // 2.2 is k1 + 1 and 0.25 is 1 - b. In a field of average length one occurrence
                // gives a factor of 2.2 / 2.2 = 1 and three give 6.6 / 4.2, about 1.57, so repeats
                // count for less and less.
                sum += idf * queryWeights[size_t(hit.term)] * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * length / average));
            }
            // The minutes are weighted on their own below and must not compete with the windows
            // for the best two.
            if (field == 0) {
                minutes = sum;
                continue;
            }
            if (windows)
                scored.windows.push_back({field - 1, sum});
            // Keeps the two highest in one pass: sums of 2, 5 and 3 leave 5 as best and 3 as
            // second.
            if (sum > best) {
                second = best;
                best = sum;
            } else if (sum > second) {
                second = sum;
            }
        }
        // The windows were added in ascending order, so a stable sort leaves ties in window order.
        if (windows)
            std::stable_sort(scored.windows.begin(), scored.windows.end(),
                             [](const MeetingSearch::WindowScore& a, const MeetingSearch::WindowScore& b) {
                                 return a.score > b.score;
                             });
        // Windows without a query term score 0 and may be among the best two.
        double total = 1.5 * minutes;
        if (document.windows >= 1)
            total += best;
        if (document.windows >= 2)
            total += second;
        scored.total = total;
    }
    return out;
}

MeetingSearch::Result MeetingSearchIndex::search(const QString& question, const std::optional<QString>& earlier,
                                                 const QDateTime& now) const
{
    return search(question, earlier, now, LanguageServices::system(), WordEmbeddings::system());
}

MeetingSearch::Result MeetingSearchIndex::search(const QString& question, const std::optional<QString>& earlier,
                                                 const QDateTime& now, const LanguageServices& languages,
                                                 const WordEmbeddings& embeddings) const
{
    MeetingSearch::Result result;
    // Counts the whole index, even when a period narrows the scope below.
    result.searched = int(m_documents.size());
    // A follow-up without a period of its own keeps the earlier question's.
    result.range = MeetingSearch::dateRange(question, now);
    if (!result.range && earlier)
        result.range = MeetingSearch::dateRange(*earlier, now);

    std::vector<const Analysed*> scope;
    if (result.range) {
        for (const std::shared_ptr<const Analysed>& analysed : m_documents)
            if (result.range->contains(analysed->date))
                scope.push_back(analysed.get());
    }
    // Without a period, or when no meeting falls in it, the question goes to all meetings. The
    // range stays in the result either way.
    if (scope.empty()) {
        for (const std::shared_ptr<const Analysed>& analysed : m_documents)
            scope.push_back(analysed.get());
    }

    // Window scores are asked for here, because gather chooses passages by them.
    const std::vector<MeetingSearch::Scored> scored
        = score(scope, MeetingSearch::questionWeights(question, earlier, languages, embeddings), true);
    // gather numbers the documents as `scope` does and fetches texts through these functions, so a
    // window is decoded just when it is asked for. They refer to `scope` on this stack and must
    // not outlive the call.
    MeetingSearch::gather(result, scored,
                          MeetingSearch::Scope{[&](size_t i) { return scope[i]->meetingID; },
                                               [&](size_t i) { return scope[i]->date; },
                                               [&](size_t i) { return scope[i]->minutes; },
                                               [&](size_t i, int window) { return scope[i]->windowText(window); }});
    return result;
}

} // namespace kavu

#include "Transcript.h"

#include <atomic>
#include <cstring>

namespace kavu {

namespace {

std::atomic<std::size_t> decodings{0};

// One segment of the compact form: start and end, the two texts' lengths,
// then the speaker's stored text and the segment's text, both UTF-8.
struct Header {
    double start;
    double end;
    quint32 speakerSize;
    quint32 textSize;
};

Speaker speakerOf(std::string_view raw)
{
    // Stored speakers are short ASCII: widen them without allocating.
    char16_t wide[32];
    if (raw.size() <= std::size(wide)) {
        bool ascii = true;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            ascii = ascii && static_cast<unsigned char>(raw[i]) < 0x80;
            wide[i] = char16_t(static_cast<unsigned char>(raw[i]));
        }
        if (ascii)
            return Speaker::fromRawValue(QStringView(wide, qsizetype(raw.size()))).value_or(Speaker::others());
    }
    return Speaker::fromRawValue(QString::fromUtf8(raw.data(), qsizetype(raw.size()))).value_or(Speaker::others());
}

} // namespace

std::size_t Transcript::decodeCount()
{
    return decodings.load();
}

std::vector<Transcript::Packer::Item>& Transcript::Packer::spare()
{
    thread_local std::vector<Item> items;
    return items;
}

Transcript::Packer::Packer()
    : m_items(std::move(spare()))
{
    m_items.clear();
}

Transcript::Packer::~Packer()
{
    // A packer made while another was alive on this thread had none to take.
    if (m_items.capacity() > spare().capacity())
        spare() = std::move(m_items);
}

Transcript Transcript::Packer::finish()
{
    Transcript t;
    if (m_items.empty())
        return t;
    // One exact allocation per transcript.
    std::size_t total = 0;
    for (const Item& item : m_items)
        total += sizeof(Header) + item.speaker.size() + item.text.size();
    auto packed = std::make_shared<Packed>();
    packed->bytes.resize(qsizetype(total));
    char* at = packed->bytes.data();
    for (const Item& item : m_items) {
        const Header header{item.start, item.end, quint32(item.speaker.size()), quint32(item.text.size())};
        std::memcpy(at, &header, sizeof header);
        at += sizeof header;
        std::memcpy(at, item.speaker.data(), item.speaker.size());
        at += item.speaker.size();
        std::memcpy(at, item.text.data(), item.text.size());
        at += item.text.size();
    }
    packed->count = m_items.size();
    t.m_packed = std::move(packed);
    m_items.clear();
    return t;
}

void Transcript::Packed::unpack(const std::function<void(TranscriptSegment&&)>& f) const
{
    const char* at = bytes.constData();
    const char* const last = at + bytes.size();
    while (at < last) {
        Header header;
        std::memcpy(&header, at, sizeof header);
        at += sizeof header;
        const std::string_view speaker(at, header.speakerSize);
        at += header.speakerSize;
        TranscriptSegment s;
        s.speaker = speakerOf(speaker);
        s.start = header.start;
        s.end = header.end;
        s.text = QString::fromUtf8(at, qsizetype(header.textSize));
        at += header.textSize;
        f(std::move(s));
    }
}

std::vector<TranscriptSegment> Transcript::Packed::decode() const
{
    decodings.fetch_add(1, std::memory_order_relaxed);
    std::vector<TranscriptSegment> out;
    out.reserve(count);
    unpack([&](TranscriptSegment&& s) { out.push_back(std::move(s)); });
    return out;
}

const std::vector<TranscriptSegment>& Transcript::Packed::decoded() const
{
    std::call_once(once, [this] {
        segments = decode();
        done.store(true, std::memory_order_release);
    });
    return segments;
}

std::vector<TranscriptSegment>& Transcript::edit()
{
    if (m_packed) {
        if (const auto* decoded = m_packed->decodedIfDone()) {
            // The last holder takes the decoded vector instead of copying it.
            if (m_packed.use_count() == 1)
                m_own = std::move(m_packed->segments);
            else
                m_own = *decoded;
        } else {
            m_own = m_packed->decode();
        }
        m_packed.reset();
    }
    return m_own;
}

Transcript::iterator Transcript::erase(const_iterator first, const_iterator last)
{
    const auto from = first - segments().begin();
    const auto to = last - segments().begin();
    auto& v = edit();
    return v.erase(v.begin() + from, v.begin() + to);
}

bool operator==(const Transcript& a, const Transcript& b)
{
    if (a.m_packed && b.m_packed) {
        if (a.m_packed == b.m_packed)
            return true;
        if (a.m_packed->count != b.m_packed->count)
            return false;
        if (a.m_packed->bytes == b.m_packed->bytes)
            return true;
    } else if (a.size() != b.size()) {
        return false;
    }
    return a.segments() == b.segments();
}

} // namespace kavu

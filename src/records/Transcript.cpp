#include "Transcript.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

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

// A block is a private anonymous mapping, aligned to the huge page size so
// that every 2 MiB of it can be one page.
struct Transcript::Blocks::Block {
    static constexpr std::size_t kSize = std::size_t(8) << 20;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    char* base = nullptr;
    std::size_t length = 0;

    static std::size_t pageSize() { return std::size_t(sysconf(_SC_PAGESIZE)); }

    static std::shared_ptr<Block> make(std::size_t wanted)
    {
        // Whole pages, so the ends cut off below and the block itself unmap
        // exactly; over-mapped by one huge page and cut at alignment.
        const std::size_t size = (wanted + pageSize() - 1) / pageSize() * pageSize();
        const std::size_t mapped = size + kHugePage;
        void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            return nullptr;
        auto* start = static_cast<char*>(at);
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
        if (aligned > start)
            munmap(start, std::size_t(aligned - start));
        if (char* end = aligned + size; end < start + mapped)
            munmap(end, std::size_t(start + mapped - end));
        madvise(aligned, size, MADV_HUGEPAGE);
        auto block = std::make_shared<Block>();
        block->base = aligned;
        block->length = size;
        return block;
    }

    // Gives back the pages past `used`, which no transcript will take.
    void trim(std::size_t used)
    {
        const std::size_t page = pageSize();
        const std::size_t kept = (used + page - 1) / page * page;
        if (kept < length) {
            munmap(base + kept, length - kept);
            length = kept;
        }
    }

    ~Block()
    {
        if (length > 0)
            munmap(base, length);
    }
};

Transcript::Blocks::Blocks() = default;

Transcript::Blocks::~Blocks()
{
    if (m_current)
        m_current->trim(m_used);
}

char* Transcript::Blocks::take(std::size_t size, std::shared_ptr<const void>& owner)
{
    // Keeps the 8-byte alignment of the segments' headers.
    const std::size_t rounded = (size + 7) / 8 * 8;
    // A transcript too long to share a block gets one of its own.
    if (rounded > Block::kSize / 4) {
        auto block = Block::make(rounded);
        if (!block)
            return nullptr;
        owner = block;
        return block->base;
    }
    if (!m_current || m_used + rounded > m_current->length) {
        if (m_current)
            m_current->trim(m_used);
        m_current = Block::make(Block::kSize);
        m_used = 0;
        if (!m_current)
            return nullptr;
    }
    char* at = m_current->base + m_used;
    m_used += rounded;
    owner = m_current;
    return at;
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

Transcript Transcript::Packer::finish(Blocks* blocks)
{
    Transcript t;
    if (m_items.empty())
        return t;
    // One exact piece of memory per transcript.
    std::size_t total = 0;
    for (const Item& item : m_items)
        total += sizeof(Header) + item.speaker.size() + item.text.size();
    auto packed = std::make_shared<Packed>();
    char* at = blocks ? blocks->take(total, packed->storage) : nullptr;
    if (!at) {
        auto own = std::make_shared_for_overwrite<char[]>(total);
        at = own.get();
        packed->storage = std::move(own);
    }
    packed->bytes = std::string_view(at, total);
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
    const char* at = bytes.data();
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

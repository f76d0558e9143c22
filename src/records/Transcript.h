#pragma once

#include "records/TranscriptSegment.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace kavu {

// A meeting's transcript: a vector of segments to its callers, but one read
// from a file stays in a compact undecoded form until it is first read, so a
// library of long meetings loads fast and small. Copies share that form and
// its one decoding (safe across threads); a change detaches a vector of the
// copy's own. size() and empty() never decode.
class Transcript {
public:
    using value_type = TranscriptSegment;
    using size_type = std::size_t;
    using iterator = std::vector<TranscriptSegment>::iterator;
    using const_iterator = std::vector<TranscriptSegment>::const_iterator;
    using reference = TranscriptSegment&;
    using const_reference = const TranscriptSegment&;

    Transcript() = default;
    Transcript(std::vector<TranscriptSegment> segments)
        : m_own(std::move(segments))
    {
    }
    Transcript(std::initializer_list<TranscriptSegment> segments)
        : m_own(segments)
    {
    }
    Transcript& operator=(std::vector<TranscriptSegment> segments)
    {
        m_packed.reset();
        m_own = std::move(segments);
        return *this;
    }
    Transcript& operator=(std::initializer_list<TranscriptSegment> segments)
    {
        return *this = std::vector<TranscriptSegment>(segments);
    }

    // --- reading: decodes once, on first use ------------------------------
    const std::vector<TranscriptSegment>& segments() const { return m_packed ? m_packed->decoded() : m_own; }
    operator const std::vector<TranscriptSegment>&() const { return segments(); }
    size_type size() const { return m_packed ? m_packed->count : m_own.size(); }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return segments().begin(); }
    const_iterator end() const { return segments().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reference operator[](size_type i) const { return segments()[i]; }
    const_reference front() const { return segments().front(); }
    const_reference back() const { return segments().back(); }
    // Each segment in order, decoded one at a time and kept nowhere: reads an
    // undecoded transcript without the memory of its decoded form.
    template <class F>
    void forEach(F&& f) const
    {
        if (!m_packed) {
            for (const TranscriptSegment& s : m_own)
                f(s);
            return;
        }
        if (const auto* decoded = m_packed->decodedIfDone()) {
            for (const TranscriptSegment& s : *decoded)
                f(s);
            return;
        }
        m_packed->unpack([&](TranscriptSegment&& s) { f(s); });
    }

    // --- changing: the copy takes a vector of its own ---------------------
    std::vector<TranscriptSegment>& edit();
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    reference operator[](size_type i) { return edit()[i]; }
    reference front() { return edit().front(); }
    reference back() { return edit().back(); }
    void push_back(const TranscriptSegment& s) { edit().push_back(s); }
    void push_back(TranscriptSegment&& s) { edit().push_back(std::move(s)); }
    template <class... Args>
    reference emplace_back(Args&&... args)
    {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last);
    template <class InputIt>
    iterator insert(const_iterator at, InputIt first, InputIt last)
    {
        const auto offset = at - segments().begin();
        auto& v = edit();
        return v.insert(v.begin() + offset, first, last);
    }
    void reserve(size_type n) { edit().reserve(n); }
    void resize(size_type n) { edit().resize(n); }
    void clear()
    {
        m_packed.reset();
        m_own.clear();
    }

    // True when both hold the same segments; two undecoded copies of one
    // form, or equal forms, compare without decoding.
    friend bool operator==(const Transcript& a, const Transcript& b);
    friend bool operator==(const Transcript& a, const std::vector<TranscriptSegment>& b) { return a.segments() == b; }

    // --- the undecoded form -------------------------------------------------
    // Memory for the undecoded form of the many transcripts one thread packs
    // at once (a whole library at start): taken from the system in large
    // blocks that may be backed by huge pages, so the load faults a few pages
    // instead of one per 4 KiB of text. A block goes back to the system once
    // no transcript in it is left; until then a transcript changed or
    // removed keeps its share of it. One thread at a time.
    class Blocks {
    public:
        Blocks();
        ~Blocks();
        Blocks(const Blocks&) = delete;
        Blocks& operator=(const Blocks&) = delete;

    private:
        friend class Transcript;
        struct Block;
        // `size` bytes, and what keeps them alive; nothing when the system
        // gives no block.
        char* take(std::size_t size, std::shared_ptr<const void>& owner);

        std::shared_ptr<Block> m_current;
        std::size_t m_used = 0;
    };

    // Builds the compact form segment by segment, as a reader checks them;
    // the texts handed to add() must live until finish().
    class Packer {
    public:
        // Takes the calling thread's spare list of segments, so packing one
        // transcript after another allocates it once per thread.
        Packer();
        ~Packer();
        Packer(const Packer&) = delete;
        Packer& operator=(const Packer&) = delete;
        void reserve(std::size_t segments) { m_items.reserve(segments); }
        void add(std::string_view speaker, double start, double end, std::string_view text)
        {
            m_items.push_back({speaker, text, start, end});
        }
        // Into `blocks` when given, else into memory of its own.
        Transcript finish(Blocks* blocks = nullptr);

    private:
        struct Item {
            std::string_view speaker;
            std::string_view text;
            double start;
            double end;
        };
        static std::vector<Item>& spare();
        std::vector<Item> m_items;
    };
    // Whether this copy still holds its undecoded form and no decoding of it
    // was made yet (by any copy).
    bool isUndecoded() const { return m_packed && !m_packed->decodedIfDone(); }
    // Decodings into a vector made by this process, shared or detached;
    // forEach() passes are not counted (a seam for tests and benches).
    static std::size_t decodeCount();

private:
    struct Packed {
        std::shared_ptr<const void> storage; // keeps `bytes` alive
        std::string_view bytes;
        std::size_t count = 0;
        mutable std::once_flag once;
        mutable std::vector<TranscriptSegment> segments;
        mutable std::atomic<bool> done{false};

        const std::vector<TranscriptSegment>& decoded() const;
        const std::vector<TranscriptSegment>* decodedIfDone() const
        {
            return done.load(std::memory_order_acquire) ? &segments : nullptr;
        }
        void unpack(const std::function<void(TranscriptSegment&&)>& f) const;
        std::vector<TranscriptSegment> decode() const;
    };

    std::shared_ptr<const Packed> m_packed;
    std::vector<TranscriptSegment> m_own;
};

} // namespace kavu

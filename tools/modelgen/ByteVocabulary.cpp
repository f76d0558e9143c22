/*
 * Gives each byte its place and its symbol in a byte-level BPE vocabulary. One shared table is
 * built on first use in two passes, printable bytes first and the rest after them, and the public
 * functions only read it.
 */
#include "modelgen/ByteVocabulary.h"

#include <vector>

namespace kavu::modelgen {

namespace {

bool printableAsItself(int b)
{
    return (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
}

struct ByteTables {
    std::array<uint8_t, 256> order{};
    std::array<char32_t, 256> codePoint{};
};

const ByteTables& tables()
{
    static const ByteTables t = [] {
        ByteTables r;
        int i = 0;
        for (int b = 0; b < 256; ++b) {
            if (printableAsItself(b)) {
                r.order[i++] = static_cast<uint8_t>(b);
                r.codePoint[b] = static_cast<char32_t>(b);
            }
        }
        // The remaining bytes take code points from 256 up in byte order: newline (10) gets 266,
        // "Ċ", and space (32) gets 288, "Ġ".
        char32_t next = 256;
        for (int b = 0; b < 256; ++b) {
            if (!printableAsItself(b)) {
                r.order[i++] = static_cast<uint8_t>(b);
                r.codePoint[b] = next++;
            }
        }
        return r;
    }();
    return t;
}

// Code point 288 (0x120) takes the two-byte form, 0xC4 0xA0.
std::string utf8(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

} // namespace

const std::array<uint8_t, 256>& byteTokenOrder()
{
    return tables().order;
}

std::string byteAsBpeSymbol(uint8_t byte)
{
    return utf8(tables().codePoint[byte]);
}

} // namespace kavu::modelgen

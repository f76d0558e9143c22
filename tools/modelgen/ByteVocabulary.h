#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kavu::modelgen {

// The 256 byte tokens in the order byte-level BPE vocabularies list them:
// printable Latin-1 first, then the rest. Both generated vocabularies start
// with these, so any UTF-8 text can be tokenized.
const std::array<uint8_t, 256>& byteTokenOrder();

// A byte as byte-level BPE writes it in a token string (a printable code
// point, UTF-8 encoded); space becomes "Ġ" and newline "Ċ".
std::string byteAsBpeSymbol(uint8_t byte);

} // namespace kavu::modelgen

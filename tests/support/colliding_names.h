// A JSON object whose member names all share one std::hash value, as a hostile document, AI reply
// or feed could send them: any duplicate check that indexes names by that hash walks every name
// it holds for each new one. The names are built for the library's hash of strings on 64-bit
// systems and checked against it; where the hash differs, `collide` comes back false.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace colliding {

namespace detail {

constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793u} << 32) + 0x5bd1e995u;

constexpr std::uint64_t inverse(std::uint64_t a) {
  std::uint64_t x = a;  // Newton's iteration for the inverse modulo 2^64 of an odd number
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
constexpr std::uint64_t kMulInverse = inverse(kMul);

constexpr std::uint64_t shiftMix(std::uint64_t v) { return v ^ (v >> 47); }

// What one eight-byte block of the name adds to the state, and the block that adds `data`.
constexpr std::uint64_t blockData(std::uint64_t block) { return shiftMix(block * kMul) * kMul; }
constexpr std::uint64_t blockFor(std::uint64_t data) {
  return shiftMix(data * kMulInverse) * kMulInverse;
}

inline std::uint64_t load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void appendEscaped(std::string& out, const std::string& name) {
  static const char* kHex = "0123456789abcdef";
  for (const unsigned char c : name) {
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace detail

// `count` distinct names of 24 bytes ("name" then a counter in the second block, then a block
// chosen so that the hash state after it is the same for all), all with one and the same
// std::hash, as the text of an object {"<name>": 0, ...}. False when the library hashes strings
// differently.
inline bool collide(std::size_t count, std::string& text) {
  using namespace detail;
  if (sizeof(std::size_t) != 8) return false;
  constexpr std::size_t kLength = 24;
  constexpr std::uint64_t kSeed = 0xc70f6907u;
  std::string name = "name____";
  name.resize(kLength, '_');
  std::uint64_t state = kSeed ^ (kLength * kMul);
  state = (state ^ blockData(load(name.data()))) * kMul;
  const std::uint64_t target = 0x0123456789abcdefULL;
  text.clear();
  text.reserve(count * 48);
  text += '{';
  std::size_t made = 0;
  std::size_t firstHash = 0;
  for (std::uint64_t counter = 0; made < count; ++counter) {
    // The counter in printable digits of base 64 as the second block.
    char second[8];
    std::uint64_t c = counter;
    for (char& d : second) {
      d = static_cast<char>('0' + (c & 63));
      c >>= 6;
    }
    const std::uint64_t afterSecond = (state ^ blockData(load(second))) * kMul;
    const std::uint64_t third = blockFor((target * kMulInverse) ^ afterSecond);
    // Every byte of the third block must be 1..127, to be written as a character or an escape.
    bool usable = true;
    for (int i = 0; i < 8 && usable; ++i) {
      const auto byte = static_cast<std::uint8_t>(third >> (8 * i));
      usable = byte != 0 && byte < 0x80;
    }
    if (!usable) continue;
    std::memcpy(name.data() + 8, second, 8);
    std::memcpy(name.data() + 16, &third, 8);
    const std::size_t h = std::hash<std::string>{}(name);
    if (made == 0) firstHash = h;
    if (h != firstHash) return false;
    if (made > 0) text += ',';
    text += '"';
    appendEscaped(text, name);
    text += "\":0";
    ++made;
  }
  text += '}';
  return true;
}

}  // namespace colliding

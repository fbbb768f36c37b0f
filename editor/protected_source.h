// Protected sources (".SCR"): the 48-byte header, the password hash and the byte scrambling
// shared with the assembler's protected include files. The scrambling is obfuscation: the key
// is stored in the header, so it keeps a text from casual reading and guards nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::uint32_t kScrMagic = 0x0102FE04u;
inline constexpr std::size_t kScrHeaderSize = 48;
// The key of an empty password, for which no password is asked.
inline constexpr std::uint32_t kScrOpenKey = 0xFFFFFFFFu;

using ScrKeyBlock = std::array<unsigned char, 32>;

// The header fields after the magic.
struct ScrHeader {
    std::uint32_t shareA = 0;
    std::uint32_t shareB = 0;
    std::uint32_t seed[8] = {};
    std::uint32_t key() const { return shareA ^ shareB; }
};

// Scrambles (or descrambles: the same operation) n bytes that stand at file offset position:
// each byte is XOR-ed with key block byte (p AND 31) and with the low byte of p >> 1.
void scrambleBytes(const unsigned char* keyBlock, std::uint32_t position, unsigned char* data,
                   std::size_t n);

// The 32-byte key block: each seed word XOR the key, little-endian.
ScrKeyBlock scrKeyBlock(const ScrHeader& header, std::uint32_t key);

// Reads the header from the file's start. True when all 48 bytes arrived and the magic is
// there (the file stands after the header); false otherwise (the file is rewound).
bool readScrHeader(std::FILE* file, ScrHeader& header);

// A fresh header for the key, its random words drawn from a generator seeded with seedValue
// (the time of the save); the 48 bytes as they are written.
std::string makeScrHeader(std::uint32_t key, std::uint32_t seedValue, ScrHeader* out = nullptr);

// True for a path of more than 3 characters that ends in ".SCR" in any letter case.
bool isScrPath(std::string_view path);

}  // namespace kvx

// The key that belongs to a password: a fold of its characters from the last to the first; an
// empty password gives all ones, and a fold giving 0 or all ones is replaced by a fixed value.
std::uint32_t Edit_Password_Hash(std::string_view password);

// Protected sources: header, password hash and scrambling.
#include "editor/protected_source.h"

#include <random>

#include "platform/paths.h"

namespace kvx {

// Converts source text to and from its scrambled form and handles the header that goes with it. A
// password is folded into a 32-bit key, which makeScrHeader stores as two shares beside random
// seed words and readScrHeader loads again. scrKeyBlock mixes the seeds with the key into the 32
// bytes that scrambleBytes XORs over the data. Each byte's mask depends only on its file offset,
// so a text may be processed in pieces if every piece is given its true position.
void scrambleBytes(const unsigned char* keyBlock, std::uint32_t position, unsigned char* data,
                   std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = position + static_cast<std::uint32_t>(i);
        data[i] ^= static_cast<unsigned char>(keyBlock[p & 31] ^ (p >> 1));
    }
}

ScrKeyBlock scrKeyBlock(const ScrHeader& header, std::uint32_t key)
{
    ScrKeyBlock block{};
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t w = header.seed[i] ^ key;
        for (int k = 0; k < 4; ++k)
            block[static_cast<std::size_t>(4 * i + k)] = static_cast<unsigned char>(w >> (8 * k));
    }
    return block;
}

namespace {

std::uint32_t wordAt(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void putWord(std::string& out, std::uint32_t w)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>(w >> (8 * k)));
}

}  // namespace

bool readScrHeader(std::FILE* file, ScrHeader& header)
{
    unsigned char b[kScrHeaderSize];
    const std::size_t got = std::fread(b, 1, sizeof b, file);
    // On a short read or another magic the header argument stays untouched, and the caller can
    // read the file as plain text from its first byte.
    if (got < sizeof b || wordAt(b) != kScrMagic) {
        std::clearerr(file);
        std::rewind(file);
        return false;
    }
    header.shareA = wordAt(b + 8);
    header.shareB = wordAt(b + 12);
    for (int i = 0; i < 8; ++i)
        header.seed[i] = wordAt(b + 16 + 4 * i);
    return true;
}

std::string makeScrHeader(std::uint32_t key, std::uint32_t seedValue, ScrHeader* out)
{
    std::minstd_rand random(seedValue);
    // One minstd_rand draw has fewer than 32 bits, so a word joins the low halves of two draws.
    auto randomWord = [&random] {
        const std::uint32_t low = random() & 0xFFFF;
        const std::uint32_t high = random() & 0xFFFF;
        return low | high << 16;
    };
    ScrHeader h;
    h.shareB = randomWord();
    for (std::uint32_t& w : h.seed)
        w = randomWord();
    // XOR-ing both shares cancels shareB and gives the key back, as ScrHeader::key() does.
    h.shareA = key ^ h.shareB;
    const std::uint32_t lastSeed = h.seed[3];   // the word at offset 28
    std::string bytes;
    putWord(bytes, kScrMagic);
    putWord(bytes, ~lastSeed);
    putWord(bytes, h.shareA);
    putWord(bytes, h.shareB);
    for (std::uint32_t w : h.seed)
        putWord(bytes, w);
    if (out != nullptr)
        *out = h;
    return bytes;
}

bool isScrPath(std::string_view path)
{
    // The size test must come first: for a shorter path size() - 4 would wrap and substr would
    // throw.
    return path.size() > 3 && equalsNoCase(path.substr(path.size() - 4), ".SCR");
}

}  // namespace kvx

std::uint32_t Edit_Password_Hash(std::string_view password)
{
    if (password.empty())
        return kvx::kScrOpenKey;
    std::uint32_t h = 0;
    int shift = 0;
    for (std::size_t i = password.size(); i-- > 0;) {
        const auto c = static_cast<std::uint32_t>(static_cast<unsigned char>(password[i]));
        // Rotates the character left by shift; the mask with 31 avoids an undefined shift by 32
        // when shift is 0. For "AB", B gives 0x42, rotated by 5 to 0x840; A adds 0x41 << 7 =
        // 0x2080, making 0x28C0, rotated to 0x51800.
        h ^= (c << shift) | (c >> ((32 - shift) & 31));
        h = (h << 5) | (h >> 27);
        shift = (shift + 7) & 31;
    }
    if (h == 0)
        return 0x5A3C96E1u;
    // Keeps a non-empty password from yielding the key that stands for no password.
    if (h == kvx::kScrOpenKey)
        return 0xA5C3691Eu;
    return h;
}

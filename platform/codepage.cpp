// The system code page: chosen from KVX_CODEPAGE or the locale; lead bytes and conversions.
#include "platform/codepage.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <iconv.h>

namespace kvx {
namespace {

// A value of -1 means not decided yet; systemCodePage replaces it on first use.
std::atomic<int> g_codePage{-1};

// Capitals are lowered in text but not in prefix, so prefix must be given in lower case. A text
// shorter than the prefix fails at its terminating zero and is not read beyond it.
bool startsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix) {
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (a != b)
            return false;
    }
    return true;
}

const char* iconvName(int codePage)
{
    switch (codePage) {
    case kCodePageGbk:
        return "CP936";
    case kCodePageBig5:
        return "CP950";
    default:
        // Null tells the conversions to skip iconv and treat each byte as one Latin-1 character.
        return nullptr;
    }
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the UTF-8 sequence that begins with byte c (1 for a stray byte).
std::size_t utf8Length(unsigned char c)
{
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot begin a valid sequence, so they fall through to
    // length 1.
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2)
        return 2;
    return 1;
}

// Decodes one UTF-8 character at s[i]; a malformed one gives U+FFFD and moves one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = utf8Length(c);
    if (n == 1 || i + n > s.size()) {
        ++i;
        return c < 0x80 ? c : 0xFFFD;
    }
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
    char32_t v = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            // Moving one byte, not n, lets the byte that broke the sequence be decoded as a start
            // of its own.
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (d & 0x3F);
    }
    i += n;
    return v;
}

// Runs iconv over the input; each byte (or character) that does not convert is skipped and
// replaced.
std::string convert(const char* to, const char* from, std::string_view in, bool fromUtf8,
                    std::string_view replacement)
{
    iconv_t cd = ::iconv_open(to, from);
    // With no converter available, the input comes back unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char chunk[1024];
    while (left > 0) {
        char* dst = chunk;
        std::size_t room = sizeof chunk;
        std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
        // Output made before an error is kept, so this must come before the result is tested.
        out.append(chunk, static_cast<std::size_t>(dst - chunk));
        if (r == static_cast<std::size_t>(-1)) {
            // The chunk is full, which is no fault of the input: iconv has already advanced src
            // and left, and the next round goes on from there.
            if (errno == E2BIG)
                continue;
            // Invalid or incomplete input: replace one character and go on.
            std::size_t skip = fromUtf8 ? utf8Length(static_cast<unsigned char>(*src)) : 1;
            // A sequence cut off at the end of the input may announce more bytes than are left;
            // without the limit, left would wrap to a huge number.
            if (skip > left)
                skip = left;
            src += skip;
            left -= skip;
            // One replacement stands for the whole skipped step: a four-byte UTF-8 character the
            // code page lacks gives a single '?'.
            out += replacement;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

int codePageFromEnvironment()
{
    const char* forced = std::getenv("KVX_CODEPAGE");
    // An unrecognised value is not an error; the choice then falls to the locale variables.
    if (forced != nullptr && forced[0] != 0) {
        if (std::strcmp(forced, "936") == 0)
            return kCodePageGbk;
        if (std::strcmp(forced, "950") == 0)
            return kCodePageBig5;
        if (std::strcmp(forced, "0") == 0 || startsWithNoCase(forced, "none"))
            return kCodePageNone;
    }
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // The first variable that is set and not empty decides alone: with LC_ALL=C and LANG=zh_CN the
    // result is no code page.
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == 0)
            continue;
        if (startsWithNoCase(value, "zh_cn"))
            return kCodePageGbk;
        if (startsWithNoCase(value, "zh_tw"))
            return kCodePageBig5;
        return kCodePageNone;
    }
    return kCodePageNone;
}

int systemCodePage()
{
    int cp = g_codePage.load();
    if (cp < 0) {
        cp = codePageFromEnvironment();
        g_codePage.store(cp);
    }
    return cp;
}

void setSystemCodePage(int codePage)
{
    // Other numbers become 0, so the stored value is never negative and systemCodePage does not go
    // back to the environment.
    g_codePage.store(codePage == kCodePageGbk || codePage == kCodePageBig5 ? codePage
                                                                           : kCodePageNone);
}

// Second bytes of a pair can fall in the same range, so the answer holds only for a byte known to
// start a character; scan from the start of the text.
bool isLeadByte(int codePage, unsigned char c)
{
    if (codePage == kCodePageGbk || codePage == kCodePageBig5)
        return c >= 0x81 && c <= 0xFE;
    return false;
}

bool isLeadByte(unsigned char c)
{
    return isLeadByte(systemCodePage(), c);
}

std::string codePageToUtf8(std::string_view bytes, int codePage)
{
    if (const char* name = iconvName(codePage))
        return convert("UTF-8", name, bytes, false, "\xEF\xBF\xBD");
    std::string out;
    // The cast matters where char is signed: 0xE9 would turn negative and widen to a huge code
    // instead of U+00E9.
    for (char c : bytes)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string codePageToUtf8(std::string_view bytes)
{
    return codePageToUtf8(bytes, systemCodePage());
}

std::string utf8ToCodePage(std::string_view utf8, int codePage)
{
    if (const char* name = iconvName(codePage))
        return convert(name, "UTF-8", utf8, true, "?");
    std::string out;
    // The loop has no step of its own because decodeUtf8 moves i by at least one byte.
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = decodeUtf8(utf8, i);
        // Malformed input arrives as U+FFFD, which is above 0xFF and so also becomes '?'.
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string utf8ToCodePage(std::string_view utf8)
{
    return utf8ToCodePage(utf8, systemCodePage());
}

std::string utf16ToCodePage(std::u16string_view text, int codePage)
{
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step of i below passes the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Half of a pair standing alone has no character, and appendUtf8 would encode it
            // without checking.
            c = 0xFFFD;
        }
        appendUtf8(utf8, c);
    }
    return utf8ToCodePage(utf8, codePage);
}

} // namespace kvx

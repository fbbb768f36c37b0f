// Shared pieces of the macro subsystem: the bounded text sink, the body collector, the layout
// of a stored macro definition and the character tests of the macro language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "asm/error_numbers.h"
#include "asm/error_table.h"
#include "platform/paths.h"

namespace kvx::macro {

// The number past the table's last row: a stop of the input that reports nothing.
inline constexpr int kNoReport = kErrorCount;

// Parameter kinds of a stored definition.
inline constexpr std::uint8_t kParamPlain = 1;
inline constexpr std::uint8_t kParamRequired = 2;
inline constexpr std::uint8_t kParamDefault = 3;
inline constexpr std::uint8_t kParamVararg = 4;
inline constexpr int kMaxParams = 255;

// Bytes written into a bounded area: the bound is checked before every byte, so nothing is
// ever written past it (the error given stops the assembly). Writes either into a fixed buffer
// or into a growing string.
class TextSink {
public:
    TextSink(char* fixed, std::size_t limit, int error)
        : fixed_(fixed), limit_(limit), error_(error)
    {
    }
    TextSink(std::string& grow, std::size_t limit, int error)
        : grow_(&grow), limit_(limit), error_(error)
    {
        grow.clear();
    }
    void put(char c);
    void putText(std::string_view text);
    std::size_t size() const { return size_; }
    char at(std::size_t i) const { return grow_ ? (*grow_)[i] : fixed_[i]; }
    void set(std::size_t i, char c);
    void truncate(std::size_t n);
    const char* data() const { return grow_ ? grow_->data() : fixed_; }
    void setError(int error) { error_ = error; }

private:
    char* fixed_ = nullptr;
    std::string* grow_ = nullptr;
    std::size_t size_ = 0;
    std::size_t limit_ = 0;
    int error_ = kErrBufferOver;
};

// Character tests.
bool isNamePrefix(int c);   // # $ . and the back quote
bool isWordChar(int c);     // letters and digits (with @ and _)
bool isWordStart(int c);    // a word char or a name prefix
bool isBlank(int c);
bool isEscapable(int c);    // the characters "!" may escape
// After a "!": reads the next character into c; when "!" escapes it, puts it into out, reads the
// one after it into c and returns true.
bool putEscaped(TextSink& out, int& c);
bool isLeadByte(int c);
using kvx::equalsNoCase;

// Collects a body from the current character (the first of the body's first line) up to the
// ENDM that closes it, replacing each parameter word by the marker 0, i and ending the body with
// 0, 0. Afterwards the current token is the line end after ENDM (error 124 and stop for any
// other text, and for the end of input before ENDM).
void collectBody(TextSink& out, const std::string_view* params, int count);

// Reads a "<...>" text whose "<" is the current character into out (without the outer pair).
void readBracketed(TextSink& out, int lineEndError);

// Skips blanks; returns the current character.
int skipBlanks();

// Passes over the rest of the line, leaving its line end (or the end of input) current.
void skipToLineEnd();

// Releases a listing capture the collector holds (the macro subsystem's reset).
void resetBodyCollector();

// The rest of the line must be blanks and comments: then the line-end token is made (the end
// of input stays the current token); anything else reports the error, which stops the assembly
// (or, for error 12, skips the line).
void requireLineEnd(int error);

// A parameter of a stored definition.
struct MacroParam {
    std::uint8_t kind = 0;
    const char* name = nullptr;
    const char* defaultText = nullptr;   // kind 3 only
};

// Reads the parameter block of a definition into params (room for 255); returns the count and
// sets *body to the body text.
int readMacroParams(const char* def, MacroParam* params, const char** body);

// One past the end marker of a body.
const char* bodyEnd(const char* body);

}  // namespace kvx::macro

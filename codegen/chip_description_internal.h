// Shared pieces of the chip description files' readers: the character tests of the plain-text
// readers, the whole-file read and the formatting of their messages.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kvx::inc {

bool isBlankChar(char c);
bool isLineEndChar(char c);

// The chip's description file in "USE_INC2" read whole; false when it does not open.
bool readIncText(std::string_view chipName, std::string& text);

// The format with one number filled in (messages of up to 160 characters).
inline std::string formatted(const char* format, unsigned value)
{
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace kvx::inc

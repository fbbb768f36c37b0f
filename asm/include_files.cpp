// Include files and protected sources: the file-name operand, INCLUDE and INCLUDESTD, protected
// include files, and the decoding of encoded source regions into a "_NoEnC" copy.
#include "asm/include_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"

namespace {

constexpr int kProtectedFileMode = 4;

using kvx::endsWithNoCase;
using kvx::beginsWithNoCase;

// A whole file's bytes, read at once; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes)
{
    std::vector<char> buffer;
    if (kvx::readFileInto(path, buffer, std::size_t(-1) / 2) != kvx::ReadResult::Read)
        return false;
    bytes.assign(buffer.begin(), buffer.end());
    return true;
}

// The first word of a line: the first run of characters other than blank, tab, CR and LF.
std::string_view firstWord(std::string_view line)
{
    auto isGap = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0;
    while (b < line.size() && isGap(line[b]))
        ++b;
    std::size_t e = b;
    while (e < line.size() && !isGap(line[e]))
        ++e;
    return line.substr(b, e - b);
}

// Bit 0 of a character read as a hexadecimal digit; any other character counts as 0.
unsigned hexBit0(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9')
        return (u - '0') & 1u;
    if (u >= 'A' && u <= 'F')
        return (u - 'A' + 10) & 1u;
    if (u >= 'a' && u <= 'f')
        return (u - 'a' + 10) & 1u;
    return 0;
}

// One stored line of a region back to its plain text: the characters before the line end are
// rotated right by (number mod L), L the stored length with its line end; then every group of
// eight characters gives one byte, its bit i from the group's i-th character.
std::string decodeLine(const std::string& line, std::uint32_t number)
{
    std::size_t body = line.size();
    while (body > 0 && (line[body - 1] == '\r' || line[body - 1] == '\n'))
        --body;
    std::string text = line.substr(0, body);
    if (body > 0 && !line.empty()) {
        const std::size_t shift = (number % line.size()) % body;
        if (shift != 0)
            text = text.substr(body - shift) + text.substr(0, body - shift);
    }
    std::string out;
    out.reserve(body / 8 + 2);
    for (std::size_t i = 0; i < body; i += 8) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < 8 && i + k < body; ++k)
            byte |= hexBit0(text[i + k]) << k;
        out.push_back(static_cast<char>(byte));
    }
    out.append(line, body, std::string::npos);
    return out;
}

// A warning at the current position that does not fail the build.
void warnHere(const std::string& text)
{
    g_MessageList.Add(kvx::sourceFilePath(g_CurPos.file), static_cast<int>(g_CurPos.line), text,
                      1);
    Asm_Log_Line(g_CurPos.line, g_CurPos.file, text.c_str(), kMessageWarning);
}

// Keeps the listing state and the input layer's line-start flag of the including file, and
// gives them back however the included file ends.
class ListingScope {
public:
    ListingScope() : listing_(g_ListingState), lineStart_(g_LineStartPending)
    {
        g_ListingState = kvx::kListOff;
    }
    ~ListingScope()
    {
        g_ListingState = listing_;
        g_LineStartPending = lineStart_;
    }
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;

private:
    int listing_;
    int lineStart_;
};

// An include file that cannot be read is reported at the including line, with the output
// cleared; the including file goes on with its next statement.
bool includeFileReadable(std::string_view path)
{
    const std::string full = kvx::resolveSourceName(path);
    std::FILE* f = kvx::openRegularFile(full);
    if (f == nullptr) {
        Asm_Source_Not_Found(full.c_str());
        return false;
    }
    std::fclose(f);
    return true;
}

}  // namespace

namespace kvx {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string decodedCopyName(std::string_view path)
{
    std::string s(path);
    const std::size_t at = s.size() >= 4 ? s.size() - 4 : 0;
    s.insert(at, "_NoEnC");
    return s;
}

// Whether a line of the text may open an encoded region: ".EnCode" appears somewhere.
static bool mayHaveRegions(std::string_view source)
{
    constexpr std::string_view kMark = ".encode";
    for (std::size_t at = source.find('.'); at != std::string_view::npos;
         at = source.find('.', at + 1)) {
        if (beginsWithNoCase(source.substr(at, kMark.size()), kMark))
            return true;
    }
    return false;
}

std::string decodeEncodedRegions(std::string_view source)
{
    if (!mayHaveRegions(source))
        return {};
    // Lines without their carriage returns; each stored line ends in CR LF, a last line
    // without a line feed is stored without one.
    std::string output;
    std::string line;
    bool inRegion = false;
    bool regionSeen = false;
    std::uint32_t counter = 0;

    auto takeLine = [&]() {
        if (counter != 0)
            ++counter;
        const std::string_view word = firstWord(line);
        if (beginsWithNoCase(word, ".EnCode")) {
            inRegion = true;
            regionSeen = true;
            counter = 1;
            output += line;
        } else if (beginsWithNoCase(word, ".NoEnCode")) {
            inRegion = false;
            counter = 0;
            output += line;
        } else if (inRegion) {
            output += decodeLine(line, counter);
        } else {
            output += line;
        }
        line.clear();
    };

    for (const char c : source) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            line += "\r\n";
            takeLine();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        takeLine();
    if (!regionSeen)
        output.clear();
    return output;
}

void includeDirective()
{
    Asm_Read_File_Name_Or(kErrSourceError);
    const std::string name(g_TokenText);
    Asm_Include_Named_File(name, 0, 0);
}

void includeStdDirective()
{
    Asm_Read_File_Name_Or(kErrSourceError);
    const std::string name(g_TokenText);
    // A "$:" name already names the program folder; any other is placed below it.
    const bool expanded =
        !g_BaseFolder.empty() && name.compare(0, g_BaseFolder.size(), g_BaseFolder) == 0;
    const std::string path = expanded ? name : Ide_Program_Subpath(name);
    if (includeFileReadable(path))
        Asm_Include_File(path, 0);
}

void encodeDirective()
{
    Asm_Listing_Nolist();
    Asm_Next_Token();
}

void noEncodeDirective()
{
    Asm_Listing_List();
    Asm_Next_Token();
}

}  // namespace kvx

int Asm_Decode_Encoded_Regions(std::string_view path)
{
    std::string bytes;
    if (!readWholeFile(std::string(path), bytes))
        return 0;
    const std::string decoded = kvx::decodeEncodedRegions(bytes);
    if (decoded.empty())
        return 0;
    const std::string copy = kvx::decodedCopyName(path);
    // A file of the copy's name that holds anything else is the user's own: it is neither
    // overwritten nor read in place of the source (and so never deleted by the file loop).
    // One that holds exactly the decoded text is a copy an interrupted build left behind.
    std::string existing;
    if (readWholeFile(copy, existing) && existing != decoded) {
        warnHere("The encoded lines of " + std::string(path) + " are not decoded: " + copy +
                 " exists already");
        return 0;
    }
    // Written through the one replacement: a copy cut by a full disk is never left to be read.
    return kvx::replaceFileBytes(copy, decoded) ? 1 : 0;
}

void Asm_Expand_Base_Prefix()
{
    if (g_TokenText == nullptr || g_TokenText[0] != '$' || g_TokenText[1] != ':')
        return;
    const std::string expanded = g_BaseFolder + std::string(g_TokenText + 2);
    // The token text lives below the top-down end of the symbol heap, like every lexer text.
    if (g_TokenText + expanded.size() + 1 >= g_SymbolHeapLow)
        Asm_Error_Abort(kErrBufferOver);
    std::memcpy(g_TokenText, expanded.c_str(), expanded.size() + 1);
    g_TokenEnd = g_TokenText + expanded.size();
}

void Asm_Read_Include_Name()
{
    if (Asm_Scan_Raw(kRawFileName) == 0)
        Asm_Error_Abort(kErrSourceError);
    Asm_Expand_Base_Prefix();
}

void Asm_Read_File_Name_Or(int n)
{
    if (Asm_Scan_Raw(kRawFileName) == 0)
        Asm_Error_Abort(n);
    Asm_Expand_Base_Prefix();
    // The end of the statement is found without reading a token, which would overwrite the
    // name in the token text; ";" starts the line's comment.
    if (Asm_Skip_To_Delimiter(";") < 0)
        Asm_Error_Abort(n);
    Asm_Skip_To_Line_End();
}

int Asm_Include_File(std::string_view path, int fileMode)
{
    ListingScope listing;
    return Asm_Assemble_File(path, fileMode);
}

void Asm_Include_Named_File(std::string_view path, int listingOff, int protectedOnly)
{
    if (path.size() > 4 && endsWithNoCase(path, ".SCR")) {
        if (Asm_Open_Protected_Include(path) == 1)
            return;
        if (protectedOnly)
            Asm_Error_Abort(kErrSourceError);
    }
    if (!includeFileReadable(path))
        return;
    if (listingOff)
        Asm_Include_File(path, 0);
    else
        Asm_Assemble_File(path, 0);
}

int Asm_Open_Protected_Include(std::string_view path)
{
    const std::string full = kvx::resolveSourceName(path);
    std::FILE* file = kvx::openRegularFile(full);
    if (file == nullptr)
        Asm_Error_Abort(kErrSourceError);
    unsigned char header[kvx::kProtectedHeaderSize];
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    const std::uint32_t magic = static_cast<std::uint32_t>(header[0]) |
                                static_cast<std::uint32_t>(header[1]) << 8 |
                                static_cast<std::uint32_t>(header[2]) << 16 |
                                static_cast<std::uint32_t>(header[3]) << 24;
    if (got < sizeof header || magic != kvx::kProtectedMagic) {
        std::fclose(file);
        return 0;
    }
    if (g_ProtectedInput != nullptr)
        std::fclose(g_ProtectedInput);
    g_ProtectedInput = file;
    Asm_Assemble_Protected(full, kProtectedFileMode);
    return 1;
}

void Asm_Assemble_Protected(std::string_view path, int fileMode)
{
    g_FileMode = fileMode;
    // A level that is refused before the file loop takes the file still closes it.
    struct CloseUntaken {
        ~CloseUntaken()
        {
            if (g_ProtectedInput != nullptr)
                std::fclose(g_ProtectedInput);
            g_ProtectedInput = nullptr;
        }
    } closeUntaken;
    ListingScope listing;
    kvx::FolderScope folder(kvx::folderOf(kvx::resolveSourceName(path)));
    Asm_Run_File({});
}

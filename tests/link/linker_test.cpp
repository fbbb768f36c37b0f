// Linking object modules: modules assembled one by one into ".LIB" files and linked give the
// image of the same program assembled as one source; the merge rules of public labels and their
// messages; object modules that are missing, cut short, reordered or foreign are refused with a
// message naming them and no image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/structures.h"
#include "asm/symbols.h"
#include "codegen/call_tree.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/source_files.h"
#include "driver/build_driver.h"
#include "ide/build_commands.h"
#include "link/linker.h"
#include "link/object_module.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/not_a_file.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"
#include "link_fixture.h"

namespace fs = std::filesystem;

// Every request for memory of this test program passes here. One larger than any module of these
// tests could need is refused, as a machine without that much memory would refuse it, so that a
// count taken from a module as given fails its test at once instead of paging the machine out.
namespace {
constexpr std::size_t kLargestRequest = std::size_t{256} << 20;

void* allocate(std::size_t size)
{
    if (size <= kLargestRequest)
        if (void* p = std::malloc(size == 0 ? 1 : size))
            return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return size <= kLargestRequest ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return size <= kLargestRequest ? std::malloc(size == 0 ? 1 : size) : nullptr;
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using kvx::test::Linker;
using kvx::test::spit;
using kvxtest::slurp;

const char* const kModuleA = "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n MOV A,#12h\r\n"
                             " JMP ahead\r\n NOP\r\nahead:\r\n XOR A,#55h\r\n";
const char* const kModuleB = "CHIP KVX8A01\r\nloop:\r\n ADD A,#1\r\n JMP later\r\n NOP\r\n"
                             "later:\r\n JMP loop\r\n";

// Per word of the program: the file and line of its statement and the word's attribute, as the
// listing and the debugger find them.
struct WordSource {
    std::string file;
    std::uint32_t line;
    int attr;
    bool operator==(const WordSource&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WordSource& w)
{
    return out << w.file << ":" << w.line << " attr " << w.attr;
}

std::vector<WordSource> wordSources()
{
    std::vector<WordSource> out;
    for (std::uint32_t a = 0; a < g_HighestUsed && a < kvx::kAddrRecordCount; ++a) {
        const SRC_POS& p = g_AddrSrcPos[a];
        if (p.IsEmpty())
            continue;
        const std::size_t file = static_cast<std::size_t>(p.file);
        const std::string name = file < g_SourceFiles.size()
                                     ? fs::path(g_SourceFiles[file]).filename().string()
                                     : "?";
        out.push_back({name, p.line, p.attr});
    }
    return out;
}

// The check sums the build printed.
std::vector<std::string> checkSums()
{
    std::vector<std::string> sums;
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        if (g_MessageList.GetAt(i).text.find("Check Sum") != std::string::npos)
            sums.push_back(g_MessageList.GetAt(i).text);
    return sums;
}

TEST_F(Linker, ModulesLinkedGiveTheImageOfOneSource)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}, {"B.ASM", kModuleB}}));
    ASSERT_EQ(link({"A.ASM", "B.ASM"}), 1) << messages();
    const std::string linked = slurp(path("PROJ.BIN"));
    ASSERT_FALSE(linked.empty()) << messages();
    const std::vector<WordSource> linkedWords = wordSources();
    const std::vector<std::string> linkedSums = checkSums();

    // Module B without its own CHIP line follows module A.
    const std::string chipLine = "CHIP KVX8A01\r\n";
    const std::string b = std::string(kModuleB).substr(chipLine.size());
    ASSERT_EQ(buildOne(std::string(kModuleA) + b), 1) << messages();
    const std::string one = slurp(path("ONE.BIN"));
    EXPECT_EQ(linked, one);
    EXPECT_EQ(linkedSums, checkSums());
    EXPECT_FALSE(linkedSums.empty());

    // Every word names the line of its own module that the one source holds it at.
    const std::uint32_t linesOfA = 9;
    std::vector<WordSource> expected = wordSources();
    ASSERT_FALSE(expected.empty());
    for (WordSource& w : expected) {
        ASSERT_EQ(w.file, "ONE.ASM");
        w.file = w.line > linesOfA ? "B.ASM" : "A.ASM";
        if (w.line > linesOfA)
            w.line = w.line - linesOfA + 1;
    }
    EXPECT_EQ(linkedWords, expected);
}

// ---------------------------------------------------------------------------------------------
// Procedures and their variables across modules

constexpr std::uint16_t kByte = 3;
constexpr std::uint16_t kWord = 5;

// What a module brings besides its code: procedure records with parameters and locals, and
// global variables, as a library it was built with would have left them.
struct ProcSpec {
    const char* name;
    std::uint32_t start;
    std::uint32_t end;
    std::uint16_t paramType;
    std::uint16_t localType;
};

constexpr ProcSpec kProcA{"PA", 0x20, 0x21, 5, 3};
constexpr ProcSpec kProcB{"PB", 0x30, 0x31, 3, 5};

void addProc(const ProcSpec& p)
{
    const std::string param = std::string(p.name) + "_P";
    const std::string local = std::string(p.name) + "_L";
    SYMBOL_ENTRY* v = kvx::newVariable(param.c_str(), kvx::kKindProcParam, 0, p.paramType, 0);
    v->flags |= kvx::kSymUsed;
    const PROC_PARAM d[] = {{p.paramType, 0, 0, 0, 0, Asm_Symbol_Ref(v)}};
    SYMBOL_ENTRY* proc = kvx::newProcRecord(p.name, kvx::kKindProcPublic, p.start, p.end, d, 1);
    proc->flags |= kvx::kSymUsed;
    // The local lies just past the parameter: base minus an offset of -2.
    SYMBOL_ENTRY* l = kvx::newVariable(local.c_str(), kvx::kKindProcLocal, 0xFFFE, p.localType, 0);
    l->flags |= kvx::kSymUsed;
    kvx::addLocalVariable(proc, l);
}

// PA calling PB, as a module's own call graph records it: PB has one caller.
void addCallingPair()
{
    addProc(kProcA);
    addProc(kProcB);
    SYMBOL_ENTRY* pa = nullptr;
    for (SYMBOL_ENTRY* p = Asm_Symbol_At(g_ProcList); p != nullptr;
         p = Asm_Symbol_At(Asm_Proc_Body(p).next)) {
        PROC_BODY body = Asm_Proc_Body(p);
        if (std::string(p->Name()) == "PA") {
            pa = p;
        } else if (std::string(p->Name()) == "PB") {
            body.callers = 1;
            Asm_Proc_Set_Body(p, body);
        }
    }
    // Row 2 of the module's table is PB.
    kvx::appendCallNode(pa, 2, 0);
}

void addGlobal(const char* name, std::uint16_t type)
{
    SYMBOL_ENTRY* g = kvx::newVariable(name, kvx::kKindProcVarPublic, 0, type, 0);
    g->flags |= kvx::kSymUsed;
    kvx::addGlobalVariable(g);
}

// A structure type of that size without members; its type number is 8 + its place. Its kind is
// one that no statement and no lookup gives a meaning to.
void addType(const char* name, std::uint16_t size)
{
    constexpr std::uint8_t kTypeKind = 24;
    auto* body = static_cast<TYPE_BODY*>(Asm_Heap_Alloc(sizeof(TYPE_BODY)));
    *body = TYPE_BODY{0, size, 0};
    SYMBOL_ENTRY* type = Asm_New_Symbol(name);
    type->kind = kTypeKind;
    type->value = Asm_Heap_Ref(body);
    Asm_Type_Add(type);
}

const char* const kMainWithCalls = "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\n RETI\r\nstart:\r\n"
                                   " CALL 20h\r\n CALL 30h\r\nhalt:\r\n JMP halt\r\n";
const char* const kChipLine = "CHIP KVX8A01\r\n";
const char* const kProcModuleA = " ORG 20h\r\n CALL 30h\r\n RET\r\n";
const char* const kProcModuleB = " ORG 30h\r\n NOP\r\n RET\r\n";

class LinkedProcedures : public Linker {
protected:
    void TearDown() override
    {
        g_CallCheck = 1;
        Linker::TearDown();
    }

    // One module assembled into OBJ/<name>.LIB with what `extras` adds to it before writing.
    void buildModule(const std::string& name, const std::string& text, bool first,
                     void (*extras)())
    {
        spit(path(name), text);
        g_MainPath = path("PROJ.PRJ");
        g_LibraryMode = 1;
        g_FirstModule = first ? 1 : 0;
        g_InProjectBuild = 1;
        g_WriteOutputs = 0;
        ASSERT_EQ(Gen_Build_Module(path(name)), 1) << name << "\n" << messages();
        extras();
        std::string lib;
        Ide_Path_In_Subfolder(path(name), lib, "OBJ", ".LIB");
        Link_Write_Library(lib);
        ASSERT_TRUE(fs::exists(lib)) << messages();
    }

    int linkWithCallTree(const std::vector<std::string>& names)
    {
        g_CallCheck = 0;
        return link(names);
    }

    // The RAM address each variable got, and the allocation's messages.
    static std::vector<std::string> placement()
    {
        std::vector<std::string> out;
        for (const char* name : {"G1", "G2", "PA_P", "PA_L", "PB_P", "PB_L"}) {
            const SYMBOL_ENTRY* found = nullptr;
            for (std::uint32_t b = 0; b < kvx::kHashBucketCount && found == nullptr; ++b)
                for (const SYMBOL_ENTRY* e = Asm_Symbol_At(g_SymbolHash[b]); e != nullptr;
                     e = Asm_Symbol_At(e->hashChain))
                    if (kvx::sameName(e->Name(), name))
                        found = e;
            out.push_back(std::string(name) + "=" +
                          (found != nullptr ? std::to_string(found->value) : "none"));
        }
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            if (g_MessageList.GetAt(i).text.rfind("Use ", 0) == 0)
                out.push_back(g_MessageList.GetAt(i).text);
        return out;
    }
};

TEST_F(LinkedProcedures, LocalsOverlaidAlongTheCallTreeAsInOneModule)
{
    ASSERT_NO_FATAL_FAILURE(buildModule("M1.ASM", kMainWithCalls, true, [] {
        addGlobal("G1", kWord);
    }));
    ASSERT_NO_FATAL_FAILURE(buildModule("M2.ASM", std::string(kChipLine) + kProcModuleA, false, [] {
        addProc(kProcA);
        addGlobal("G2", kByte);
    }));
    ASSERT_NO_FATAL_FAILURE(
        buildModule("M3.ASM", std::string(kChipLine) + kProcModuleB, false, [] { addProc(kProcB); }));
    ASSERT_EQ(linkWithCallTree({"M1.ASM", "M2.ASM", "M3.ASM"}), 1) << messages();
    const std::string linked = slurp(path("PROJ.BIN"));
    const std::vector<std::string> linkedPlaces = placement();

    // The same program as one source, with everything the modules brought.
    reset();
    ASSERT_NO_FATAL_FAILURE(buildModule(
        "ALL.ASM", std::string(kMainWithCalls) + kProcModuleA + kProcModuleB, true, [] {
            addGlobal("G1", kWord);
            addProc(kProcA);
            addGlobal("G2", kByte);
            addProc(kProcB);
        }));
    ASSERT_EQ(linkWithCallTree({"ALL.ASM"}), 1) << messages();
    EXPECT_EQ(slurp(path("PROJ.BIN")), linked);
    EXPECT_EQ(placement(), linkedPlaces);

    // Globals first, in module order; PB's locals start where those of PA, its deepest
    // caller, end.
    const std::uint32_t s = g_DataCounter;
    const auto at = [](std::uint32_t a) { return std::to_string(a); };
    EXPECT_EQ(linkedPlaces[0], "G1=" + at(s));
    EXPECT_EQ(linkedPlaces[1], "G2=" + at(s + 2));
    EXPECT_EQ(linkedPlaces[2], "PA_P=" + at(s + 3));
    EXPECT_EQ(linkedPlaces[4], "PB_P=" + at(s + 5));

    // And the image is that of the plain source.
    ASSERT_EQ(buildOne(std::string(kMainWithCalls) + kProcModuleA + kProcModuleB), 1)
        << messages();
    EXPECT_EQ(slurp(path("ONE.BIN")), linked);
}

TEST_F(LinkedProcedures, CallNodesOfAModuleNameTheProceduresOfTheLink)
{
    // The first module's procedure takes number 1, so the second module's rows move by one.
    ASSERT_NO_FATAL_FAILURE(buildModule("M1.ASM", kMainWithCalls, true, [] {
        addProc(ProcSpec{"P0", 0x10, 0x11, kWord, kByte});
    }));
    ASSERT_NO_FATAL_FAILURE(buildModule(
        "M2.ASM", std::string(kChipLine) + kProcModuleA + kProcModuleB, false, addCallingPair));
    // Without the call-tree report only the modules' own call graphs link PA to PB.
    ASSERT_EQ(link({"M1.ASM", "M2.ASM"}), 1) << messages();
    for (int i = 0; i < g_MessageList.GetCount(); ++i)
        EXPECT_EQ(g_MessageList.GetAt(i).text.find("Find loop call"), std::string::npos)
            << g_MessageList.GetAt(i).text;
    const std::vector<std::string> places = placement();
    const std::uint32_t s = g_DataCounter;
    EXPECT_EQ(places[2], "PA_P=" + std::to_string(s));
    EXPECT_EQ(places[4], "PB_P=" + std::to_string(s + 2)) << messages();
}

TEST_F(LinkedProcedures, AModuleCutAnywhereIsRefusedWithoutAnImage)
{
    ASSERT_NO_FATAL_FAILURE(buildModule("M1.ASM", kMainWithCalls, true, [] {
        addGlobal("G1", kWord);
        addType("TRIPLE", 3);
    }));
    ASSERT_NO_FATAL_FAILURE(buildModule(
        "M2.ASM", std::string(kChipLine) + kProcModuleA + kProcModuleB, false, [] {
            addCallingPair();
            addGlobal("G2", kByte);
        }));
    const std::string good = slurp(path("OBJ/M2.LIB"));
    ASSERT_EQ(link({"M1.ASM", "M2.ASM"}), 1) << messages();
    const std::string version = path("OBJ/M2.LIB") + " : the version is different ...";
    const std::string format =
        path("OBJ/M2.LIB") + " : the format-struct happen error, please all rebuild ...";
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        spit(path("OBJ/M2.LIB"), good.substr(0, cut));
        fs::remove(path("PROJ.BIN"));
        ASSERT_EQ(link({"M1.ASM", "M2.ASM"}), 0) << "cut at " << cut;
        ASSERT_TRUE(hasMessage(cut < 8 ? version : format)) << "cut at " << cut << messages();
        ASSERT_FALSE(fs::exists(path("PROJ.BIN"))) << "cut at " << cut;
    }
}

TEST_F(LinkedProcedures, VariablesOfAStructureTypeTakeItsSize)
{
    ASSERT_NO_FATAL_FAILURE(buildModule("M1.ASM", kMainWithCalls, true, [] {
        addType("TRIPLE", 3);
        // Two elements of the module's first structure type.
        SYMBOL_ENTRY* g = kvx::newVariable("G1", kvx::kKindProcVarPublic, 0, kFirstUserType, 2);
        g->flags |= kvx::kSymUsed;
        kvx::addGlobalVariable(g);
    }));
    ASSERT_NO_FATAL_FAILURE(buildModule("M2.ASM", std::string(kChipLine) + kProcModuleA, false,
                                        [] { addGlobal("G2", kByte); }));
    ASSERT_EQ(link({"M1.ASM", "M2.ASM"}), 1) << messages();
    ASSERT_EQ(Asm_Type_Count(), 1);
    EXPECT_STREQ(Asm_Type_At(0)->Name(), "TRIPLE");
    EXPECT_EQ(Asm_Type_Size_Of(kFirstUserType), 3);
    const std::vector<std::string> places = placement();
    const std::uint32_t s = g_DataCounter;
    EXPECT_EQ(places[0], "G1=" + std::to_string(s));
    EXPECT_EQ(places[1], "G2=" + std::to_string(s + 6));
}

// ---------------------------------------------------------------------------------------------
// Merge rules of public labels, over modules made record by record

// A module of chip KVX8A01 with the reset jump at 0 and a loop at 8; word 9 is a data word that
// references may patch. Symbol records and sections are added by the cases; the debugger
// commands close it, as they close every module.
class ModuleBytes {
public:
    explicit ModuleBytes(bool first)
    {
        put32(8);
        put32(0);
        tag(5, 0);
        name("");
        tag(0, 0);
        tag(1, 0);
        name("KVX8A01");
        tag(first ? 2 : 3, 0);
        for (int i = 0; i < (first ? 5 : 10); ++i)
            put32(i % 5 == 3 ? 10 : 0);
        if (first) {
            run(0, {0x8008});
            run(8, {0x8008, 0x0000});
        }
    }

    // A label record: defining (value) or external with one reference to word 9.
    ModuleBytes& label(std::uint8_t kind, const char* symbol, bool external, std::uint32_t value)
    {
        const std::uint8_t flags = external ? 0x02 | 0x04 | 0x20 : 0x01 | 0x20;
        bytes_ += static_cast<char>(0);
        bytes_ += static_cast<char>(0);
        bytes_ += static_cast<char>(flags);
        bytes_ += static_cast<char>(kind);
        put32(external ? 0xFFFFFFFF : value);
        put32(0);
        name(symbol);
        if (external)
            refToWord9(true);
        return *this;
    }

    // A section of one 12-byte entry (ROM data labels 13, used RAM names 14, RAM names 15).
    ModuleBytes& entry(int section, std::uint8_t kind, std::uint8_t flags, std::uint32_t value)
    {
        tag(section, 1);
        first(kind, flags);
        put32(value);
        put32(0);
        name("X");
        return *this;
    }

    // A variable record X of that type word; an external one refers to word 9.
    ModuleBytes& variable(std::uint8_t kind, bool external, std::uint32_t typeWord)
    {
        tag(12, 1);
        put32(typeWord);
        first(kind, external ? 0x02 | 0x04 | 0x20 : 0x01 | 0x20);
        put32(0);
        name("X");
        if (external)
            refToWord9(true);
        else
            end();
        return *this;
    }

    // A PROC table of one public procedure X with parameters of those types (BYTE 3, WORD 5):
    // defined at value, or external with a reference to word 9.
    ModuleBytes& proc(bool external, std::uint32_t value, const std::vector<std::uint16_t>& params,
                      std::uint8_t used = 0x01)
    {
        tag(11, 1);
        first(47, static_cast<std::uint8_t>(used | (external ? 0x02 | 0x04 : 0)));
        put32(0);
        name("X");
        put32(value);   // end
        put32(value);   // start
        put32(0);
        put32(0);       // locals
        put32(0);       // local labels
        put32(0);       // call nodes
        put16(0);
        put16(0);
        put16(0);
        put16(0);
        put16(static_cast<std::uint16_t>(params.size()));
        put16(0);
        if (external)
            refToWord9(false);
        else
            put32(value);
        for (std::size_t i = 0; i < params.size(); ++i) {
            put16(params[i]);
            put16(0);
            bytes_ += static_cast<char>(0);
            if (external) {
                end();
            } else {
                first(87, 0x01);
                put32(0);
                name("X_" + std::to_string(i));
                end();
            }
        }
        return *this;
    }

    // A record header with that count and a few bytes of body, far fewer than it claims.
    ModuleBytes& claim(int section, std::uint32_t count, std::uint32_t address)
    {
        tag(section, count, address);
        name("X");
        put32(0);
        return *this;
    }

    std::string bytes() const
    {
        ModuleBytes closing(bytes_);
        closing.tag(22, 0);
        return closing.bytes_;
    }

private:
    explicit ModuleBytes(std::string bytes) : bytes_(std::move(bytes)) {}

    void put32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void put16(std::uint32_t v)
    {
        bytes_ += static_cast<char>(v & 0xFF);
        bytes_ += static_cast<char>((v >> 8) & 0xFF);
    }
    void first(std::uint8_t kind, std::uint8_t flags)
    {
        put32(static_cast<std::uint32_t>(flags) << 16 | static_cast<std::uint32_t>(kind) << 24);
    }
    void tag(int t, std::uint32_t count, std::uint32_t address = 0)
    {
        bytes_ += std::string(3, '\0');
        bytes_ += static_cast<char>(t);
        put32(count);
        put32(address);
    }
    void name(const std::string& text)
    {
        bytes_ += static_cast<char>(text.size());
        bytes_ += text;
    }
    void end()
    {
        put32(0);
        put32(0);
    }
    // One reference: the whole of word 9 takes the value.
    void refToWord9(bool longForm)
    {
        put32(9);
        put32(26 | 0xFFFFF0u << 8);
        if (longForm) {
            put32(0);
            put32(0);
        }
        end();
    }
    void run(std::uint32_t address, const std::vector<std::uint16_t>& words)
    {
        tag(6, static_cast<std::uint32_t>(words.size()), address);
        for (std::uint16_t w : words)
            put16(w);
        for (std::size_t i = 0; i < words.size(); ++i) {
            put32(0xFFFFFFFF);   // written without a source line
            put16(0);
            bytes_ += static_cast<char>(address + i == 9 ? 1 : 3);
            bytes_ += static_cast<char>(0);
        }
        for (std::size_t i = 0; i < words.size(); ++i)
            put16(0xFFFF);
    }

    std::string bytes_;
};

constexpr std::uint8_t kCode = 64;      // '@'
constexpr std::uint8_t kData = 70;      // 'F'
constexpr std::uint8_t kRomData = 68;   // 'D'
constexpr std::uint8_t kBit = 80;       // 'P'
constexpr std::uint8_t kVarPublic = 89; // 'Y'
constexpr std::uint8_t kRamName = 34;
constexpr std::uint8_t kRamBits = 37;   // '%'
constexpr std::uint8_t kRamByte = 30;
// A ROM data label of one word at 0x123.
constexpr std::uint32_t kOneWordAt123 = 0x10123;

using Records = void (*)(ModuleBytes&);

struct MergeCase {
    const char* label;
    Records first;
    Records second;            // null: the second module brings no symbol
    int result;
    const char* message;       // %m the second module's path; empty: none
    unsigned word9;            // word 9 after a successful link
};

const MergeCase kMergeCases[] = {
    // Code and data labels.
    {"DuplicatePublic", [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); },
     [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); }, 0,
     "\"LABEL X\" already defined in %m", 0},
    {"PublicOfAnotherFamily", [](ModuleBytes& m) { m.label(kData, "X", false, 0x123); },
     [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); }, 0,
     "%m : the public LABEL symbol 'X' has other type ...", 0},
    {"ExternOfAnotherFamily", [](ModuleBytes& m) { m.label(kData, "X", false, 0x123); },
     [](ModuleBytes& m) { m.label(kCode, "X", true, 0); }, 0,
     "%m : the extern LABEL symbol 'X' has other type ...", 0},
    {"ExternDefinedLater", [](ModuleBytes& m) { m.label(kCode, "X", true, 0); },
     [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); }, 1, "", 0x123},
    {"ExternDefinedBefore", [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); },
     [](ModuleBytes& m) { m.label(kCode, "X", true, 0); }, 1, "", 0x123},
    {"ExternNeverDefined", [](ModuleBytes& m) { m.label(kCode, "X", true, 0); }, nullptr, 0,
     "\"X\" is Undefine !!!", 0},
    // ROM data labels and bits.
    {"DuplicateRomData", [](ModuleBytes& m) { m.entry(13, kRomData, 1, kOneWordAt123); },
     [](ModuleBytes& m) { m.entry(13, kRomData, 1, kOneWordAt123); }, 0,
     "\"REG X\" already defined in %m", 0},
    {"RomDataOverCodeLabel", [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); },
     [](ModuleBytes& m) { m.entry(13, kRomData, 1, kOneWordAt123); }, 0,
     "%m : the REG symbol 'X' has other type ...", 0},
    {"DuplicateBit", [](ModuleBytes& m) { m.entry(13, kBit, 1, 0x30010); },
     [](ModuleBytes& m) { m.entry(13, kBit, 1, 0x30010); }, 0,
     "\"BIT X\" already defined in %m", 0},
    {"BitOverRomData", [](ModuleBytes& m) { m.entry(13, kRomData, 1, kOneWordAt123); },
     [](ModuleBytes& m) { m.entry(13, kBit, 1, 0x30010); }, 0,
     "%m : the BIT symbol 'X' has other type ...", 0},
    // Variable records.
    {"DuplicateVariable", [](ModuleBytes& m) { m.variable(kVarPublic, false, kByte); },
     [](ModuleBytes& m) { m.variable(kVarPublic, false, kByte); }, 0,
     "\"BYTE X\" already defined in %m", 0},
    {"ExternVariableOfOtherType", [](ModuleBytes& m) { m.variable(kVarPublic, false, kByte); },
     [](ModuleBytes& m) { m.variable(kVarPublic, true, kWord); }, 0,
     "%m : the extern symbol 'X' has other type ...", 0},
    {"VariableOverCodeLabel", [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); },
     [](ModuleBytes& m) { m.variable(kVarPublic, false, kByte); }, 0,
     "%m : the public symbol 'X' has other type ...", 0},
    {"ExternVariableIsRomData", [](ModuleBytes& m) { m.variable(kVarPublic, true, kByte); },
     [](ModuleBytes& m) { m.entry(13, kRomData, 1, kOneWordAt123); }, 1, "", 0x123},
    {"ExternVariableIsRomDataOfOtherSize",
     [](ModuleBytes& m) { m.variable(kVarPublic, true, kWord); },
     [](ModuleBytes& m) { m.entry(13, kRomData, 1, kOneWordAt123); }, 0,
     "%m : the extern symbol 'X' has other type ...", 0},
    // RAM names.
    {"RamNameOfOtherValue", [](ModuleBytes& m) { m.entry(15, kRamName, 1, 0x40); },
     [](ModuleBytes& m) { m.entry(15, kRamName, 1, 0x41); }, 0,
     "%m : the IO symbol 'X' has other type ...", 0},
    {"RamNameOfSameValue", [](ModuleBytes& m) { m.entry(15, kRamName, 1, 0x40); },
     [](ModuleBytes& m) { m.entry(15, kRamName, 1, 0x40); }, 1, "", 0},
    {"RamBitsOverRamName", [](ModuleBytes& m) { m.entry(15, kRamName, 1, 0x40); },
     [](ModuleBytes& m) { m.entry(15, kRamBits, 1, 0x40); }, 0,
     "%m : the IO Bit symbol 'X' has other type ...", 0},
    {"UsedRamByteTheProgramLacks", [](ModuleBytes&) {},
     [](ModuleBytes& m) { m.entry(14, kRamByte, 1, 0x40); }, 0,
     "%m : the IO symbol 'X' has other type ...", 0},
    // Procedures.
    {"DuplicateProc", [](ModuleBytes& m) { m.proc(false, 0x123, {kByte}); },
     [](ModuleBytes& m) { m.proc(false, 0x123, {kByte}); }, 0,
     "\"PROC X\" already defined in %m", 0},
    {"ProcOverCodeLabel", [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); },
     [](ModuleBytes& m) { m.proc(false, 0x123, {}); }, 0,
     "%m : the public PROC symbol 'X' has other type ...", 0},
    {"ExternProcOverCodeLabel", [](ModuleBytes& m) { m.label(kCode, "X", false, 0x123); },
     [](ModuleBytes& m) { m.proc(true, 0, {}); }, 0,
     "%m : the extern PROC symbol 'X' has other type ...", 0},
    {"ProcOfOtherParameterCount", [](ModuleBytes& m) { m.proc(true, 0, {kByte}); },
     [](ModuleBytes& m) { m.proc(false, 0x123, {kByte, kByte}); }, 0,
     "%m : the PROC symbol 'X' has other type ...", 0},
    {"ProcOfOtherParameterType", [](ModuleBytes& m) { m.proc(true, 0, {kByte}); },
     [](ModuleBytes& m) { m.proc(false, 0x123, {kWord}); }, 0,
     "The parameter is not match to the PROC", 0},
    {"ExternProcDefinedLater", [](ModuleBytes& m) { m.proc(true, 0, {kByte}); },
     [](ModuleBytes& m) { m.proc(false, 0x123, {kByte}); }, 1, "", 0x123},
    {"ExternProcDefinedBefore", [](ModuleBytes& m) { m.proc(false, 0x123, {kByte}); },
     [](ModuleBytes& m) { m.proc(true, 0, {kByte}); }, 1, "", 0x123},
    {"UsedExternProcNeverDefined", [](ModuleBytes& m) { m.proc(true, 0, {}); }, nullptr, 0,
     "unresolved external symbol : X", 0},
};

class MergeRules : public Linker, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeRules, Apply)
{
    const MergeCase& c = GetParam();
    fs::create_directories(path("OBJ"));
    ModuleBytes first(true);
    c.first(first);
    ModuleBytes second(false);
    if (c.second != nullptr)
        c.second(second);
    spit(path("OBJ/M1.LIB"), first.bytes());
    spit(path("OBJ/M2.LIB"), second.bytes());
    EXPECT_EQ(link({"M1.ASM", "M2.ASM"}), c.result) << messages();
    std::string text = c.message;
    if (const std::size_t at = text.find("%m"); at != std::string::npos)
        text.replace(at, 2, path("OBJ/M2.LIB"));
    if (!text.empty()) {
        EXPECT_TRUE(hasMessage(text)) << messages();
    }
    if (c.result == 1) {
        const std::string image = slurp(path("PROJ.BIN"));
        ASSERT_GE(image.size(), 20u);
        EXPECT_EQ(static_cast<unsigned char>(image[18]) | static_cast<unsigned char>(image[19]) << 8,
                  c.word9);
    } else {
        EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
    }
}

INSTANTIATE_TEST_SUITE_P(Link, MergeRules, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct BadModuleCase {
    const char* label;
    // Makes the bad module from a good one's bytes.
    std::string (*make)(const std::string& good);
    const char* message;   // with %s for the module's path
};

std::string cutShort(const std::string& good)
{
    return good.substr(0, good.size() / 2);
}
// Cut between two records: the closing record of debugger commands is missing.
std::string cutAtRecord(const std::string& good)
{
    return good.substr(0, good.size() - 12);
}
std::string foreign(const std::string&)
{
    return "MZ this is no object module at all";
}
std::string wrongVersion(const std::string& good)
{
    std::string bad = good;
    bad[0] = 7;
    return bad;
}
// The first record (tag 5) moved behind the code: a layout record then comes first.
std::string unknownTag(const std::string& good)
{
    std::string bad = good;
    bad[8 + 3] = 99;
    return bad;
}

const BadModuleCase kBadModules[] = {
    {"CutShort", cutShort, "%s : the format-struct happen error, please all rebuild ..."},
    {"CutAtARecord", cutAtRecord, "%s : the format-struct happen error, please all rebuild ..."},
    {"Foreign", foreign, "%s : the version is different ..."},
    {"OtherVersion", wrongVersion, "%s : the version is different ..."},
    {"UnknownRecord", unknownTag, "%s : the format-struct happen error, please all rebuild ..."},
};

class BadModules : public Linker, public ::testing::WithParamInterface<BadModuleCase> {};

TEST_P(BadModules, AreRefusedByNameAndWriteNoImage)
{
    const BadModuleCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}, {"B.ASM", kModuleB}}));
    spit(path("OBJ/B.LIB"), c.make(slurp(path("OBJ/B.LIB"))));
    EXPECT_EQ(link({"A.ASM", "B.ASM"}), 0);
    std::string text = c.message;
    text.replace(text.find("%s"), 2, path("OBJ/B.LIB"));
    EXPECT_TRUE(hasMessage(text)) << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Link, BadModules, ::testing::ValuesIn(kBadModules),
                         [](const auto& info) { return std::string(info.param.label); });

// A record whose count claims more entries than the rest of its module can hold.
struct CountCase {
    const char* label;
    int tag;                  // the record; the source files are the module's second record
    std::uint32_t count;
    std::uint32_t address;    // the code run's address
};

const CountCase kCountCases[] = {
    {"SourceFiles", 0, 0x40000000, 0},
    {"SourceFilesAll", 0, 0xFFFFFFFF, 0},
    {"DataFiles", 4, 0x40000000, 0},
    {"LowCodeRun", 6, 0x8000, 0x10},
    {"HighCodeRun", 6, 0x40000, 0x10000},
    {"Scopes", 7, 0xFFFFFFFF, 0},
    {"Variables", 12, 0x40000000, 0},
    {"RomDataLabels", 13, 0x40000000, 0},
    {"UsedRamNames", 14, 0x40000000, 0},
    {"RamNames", 15, 0x40000000, 0},
    {"ProcTable", 11, 0xFFFFFFFF, 0},
    {"StructureTypes", 16, 0x40000000, 0},
    {"Alignments", 21, 0x40000000, 0},
    {"CodeRanges", 18, 0x40000000, 0},
    {"DebugCommands", 22, 0x40000000, 0},
};

class CountsBeyondTheModule : public Linker, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountsBeyondTheModule, AreRefusedAsAFormatError)
{
    const CountCase& c = GetParam();
    fs::create_directories(path("OBJ"));
    ModuleBytes module(true);
    std::string bytes;
    if (c.tag == 0) {
        bytes = module.bytes();
        // Version, mode, the module folder's header and its empty name, then the count.
        const std::size_t at = 8 + 12 + 1 + 4;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(c.count >> (8 * i));
    } else {
        module.claim(c.tag, c.count, c.address);
        bytes = module.bytes();
    }
    spit(path("OBJ/M1.LIB"), bytes);
    EXPECT_EQ(link({"M1.ASM"}), 0);
    EXPECT_TRUE(hasMessage(path("OBJ/M1.LIB") +
                           " : the format-struct happen error, please all rebuild ..."))
        << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Link, CountsBeyondTheModule, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Linker, ModulesLinkedInAnotherOrderAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}, {"B.ASM", kModuleB}}));
    EXPECT_EQ(link({"B.ASM", "A.ASM"}), 0);
    EXPECT_TRUE(hasMessage(path("OBJ/B.LIB") +
                           " : the format-struct happen error, please all rebuild ..."))
        << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
}

// The layout record of a module (tag 2 of a first module, tag 3 of a later one), read as the
// project build's up-to-date test reads it: 1 when read and, for a later module, its start
// matches the counters; 0 when the start differs; -1 for a file that ends early.
int readModuleLayout(const std::string& lib)
{
    g_ObjFile = std::fopen(lib.c_str(), "rb");
    if (g_ObjFile == nullptr)
        return -1;
    int result = -1;
    LIB_RECORD header{};
    char name[256];
    if (Link_Check_Lib_Header()) {
        while (Link_Read_Record_Header(header) && header.tag != kLibFirstLayout &&
               header.tag != kLibLaterLayout) {
            const std::uint32_t names = header.tag == kLibSourceFiles ? header.count : 1;
            for (std::uint32_t i = 0; i < names; ++i)
                Asm_Read_Obj_Name(name);
        }
        if (header.tag == kLibFirstLayout || header.tag == kLibLaterLayout)
            result = Link_Read_Layout(header.tag == kLibFirstLayout, true);
    }
    std::fclose(g_ObjFile);
    g_ObjFile = nullptr;
    return result;
}

// A later module built without relocation starts where the module before it ended: its start
// layout is the first module's end layout, so the up-to-date test finds it current.
TEST_F(Linker, LaterModuleStartsWhereTheModuleBeforeItEnded)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}, {"B.ASM", kModuleB}}));
    reset();
    g_OptimizeModules = 0;
    ASSERT_EQ(readModuleLayout(path("OBJ/A.LIB")), 1);
    EXPECT_NE(g_LocationCounter, 0u);
    EXPECT_EQ(readModuleLayout(path("OBJ/B.LIB")), 1);
}

TEST_F(Linker, ALabelOfTwoModulesIsDefinedTwice)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", std::string(kModuleA) + "loop:\r\n NOP\r\n"},
                                          {"B.ASM", kModuleB}}));
    EXPECT_EQ(link({"A.ASM", "B.ASM"}), 0);
    EXPECT_TRUE(hasMessage("\"LABEL loop\" already defined in " + path("OBJ/B.LIB"))) << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
    // Each definition is shown where it stands: the known one first, then the module's.
    std::vector<std::string> seen;
    for (int i = 0; i < g_MessageList.GetCount(); ++i) {
        const CMessageEntry& e = g_MessageList.GetAt(i);
        if (e.text.find("see declaration of 'loop'") != std::string::npos)
            seen.push_back(fs::path(e.file).filename().string() + ":" + std::to_string(e.line));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A.ASM:10", "B.ASM:2"})) << messages();
}

TEST_F(Linker, MissingModuleStopsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}}));
    EXPECT_EQ(link({"A.ASM", "GONE.ASM"}), 0);
    EXPECT_TRUE(hasMessage("File not exist, stop compile !!!")) << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
}

TEST_F(Linker, ModuleOfAnotherChipIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}}));
    EXPECT_EQ(link({"A.ASM"}, "KVX8A02"), 0);
    EXPECT_TRUE(hasMessage("Chip is different : KVX8A02 -> KVX8A01")) << messages();
}

// A folder or a FIFO where a module's object file belongs: the link stops with the message of a
// missing module at once, the up-to-date test takes the module as out of date, and neither waits
// or lets an exception escape.
class ModuleThatIsNoFile : public Linker,
                           public ::testing::WithParamInterface<kvxtest::NotAFile> {};

TEST_P(ModuleThatIsNoFile, StopsTheLinkAndIsOutOfDate)
{
    ASSERT_NO_FATAL_FAILURE(buildModules({{"A.ASM", kModuleA}, {"B.ASM", kModuleB}}));
    const std::string lib = path("OBJ/B.LIB");
    fs::remove(lib);
    ASSERT_NO_FATAL_FAILURE(kvxtest::makeNotAFile(lib, GetParam()));
    int result = -1;
    EXPECT_NO_THROW(result = kvxtest::readWithoutWaiting(lib, [&] {
                        return link({"A.ASM", "B.ASM"});
                    }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(hasMessage("File not exist, stop compile !!!")) << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
    bool upToDate = true;
    EXPECT_NO_THROW(upToDate = kvxtest::readWithoutWaiting(lib, [&] {
                        return kvx::objectModuleUpToDate(lib, false);
                    }));
    EXPECT_FALSE(upToDate);
}

INSTANTIATE_TEST_SUITE_P(Link, ModuleThatIsNoFile,
                         ::testing::Values(kvxtest::NotAFile::Folder, kvxtest::NotAFile::Fifo),
                         [](const auto& info) { return kvxtest::notAFileName(info.param); });

}  // namespace

// The one whole-file replacement and the memory mappings: a replaced file holds exactly the new
// bytes and keeps its mode, a failure of any step leaves the old file and no temporary file, a
// new file is never written over an existing one, a private copy never changes its file.
#include "platform/file_io.h"
#include "support/small_filesystem.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = kvxtest::testFolderPath("file_io");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        kvx::replaceWriteFailAt = -1;
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void put(const std::string& p, const std::string& text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Entries of the folder: after any replacement only the target may be there.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

TEST_F(FileIo, ReplacementWritesExactlyTheBytesAndKeepsTheMode)
{
    const std::string target = path("A.BIN");
    put(target, "old contents that are longer");
    ::chmod(target.c_str(), 0640);
    const std::string bytes("new\0bytes\r\n", 11);
    EXPECT_EQ(kvx::replaceFile(target, bytes), kvx::ReplaceResult::Replaced);
    EXPECT_EQ(slurp(target), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, ANewFileGetsTheModeOfAnOrdinaryNewFile)
{
    const std::string target = path("NEW.LST");
    const std::string plain = path("PLAIN");
    put(plain, "x");
    ASSERT_TRUE(kvx::replaceFileBytes(target, "listing"));
    struct stat made {}, ordinary {};
    ASSERT_EQ(::stat(target.c_str(), &made), 0);
    ASSERT_EQ(::stat(plain.c_str(), &ordinary), 0);
    EXPECT_EQ(made.st_mode & 07777, ordinary.st_mode & 07777);
}

struct FailCase {
    const char* label;
    long long failAt;   // bytes written before the write fails
};

std::ostream& operator<<(std::ostream& out, const FailCase& c)
{
    return out << c.label;
}

class FailedWrite : public FileIo, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedWrite, LeavesTheOldFileAndNoTemporary)
{
    const std::string target = path("B.KVX");
    put(target, "the last good image");
    kvx::replaceWriteFailAt = GetParam().failAt;
    EXPECT_EQ(kvx::replaceFile(target, std::string(5000, 'x')), kvx::ReplaceResult::WriteFailed);
    EXPECT_EQ(slurp(target), "the last good image");
    EXPECT_EQ(entries(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FileIo, FailedWrite,
                         ::testing::Values(FailCase{"AtTheStart", 0}, FailCase{"Midway", 100},
                                           FailCase{"OneByteShort", 4999}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileIo, NoTemporaryWhereTheFolderIsMissingOrReadOnly)
{
    EXPECT_EQ(kvx::replaceFile(path("missing/C.BIN"), "x"), kvx::ReplaceResult::NoTemporary);
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into a read-only folder";
    const std::string target = path("C.BIN");
    put(target, "kept");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(kvx::replaceFile(target, "new"), kvx::ReplaceResult::NoTemporary);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(slurp(target), "kept");
}

TEST_F(FileIo, RenameOntoAFolderFailsAndCleansUp)
{
    fs::create_directory(dir_ / "D.BIN");
    EXPECT_EQ(kvx::replaceFile(path("D.BIN"), "x"), kvx::ReplaceResult::RenameFailed);
    EXPECT_TRUE(fs::is_directory(dir_ / "D.BIN"));
    EXPECT_EQ(entries(), 1u);
}

// Names up to the longest a folder entry may have: the temporary file beside them must fit too,
// both for a replacement and for a new file.
class LongNames : public FileIo, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LongNames, AreReplacedAndCreatedLikeShortOnes)
{
    const std::string name = std::string(GetParam() - 4, 'n') + ".LST";
    const std::string target = (dir_ / name).string();
    put(target, "old");
    EXPECT_EQ(kvx::replaceFile(target, "new listing"), kvx::ReplaceResult::Replaced);
    EXPECT_EQ(slurp(target), "new listing");
    const std::string fresh = (dir_ / (std::string(GetParam() - 4, 'm') + ".BIN")).string();
    EXPECT_TRUE(kvx::createNewFile(fresh, "image"));
    EXPECT_EQ(slurp(fresh), "image");
    EXPECT_EQ(entries(), 2u);
}

INSTANTIATE_TEST_SUITE_P(FileIo, LongNames, ::testing::Values(200, 242, 243, 250, 255));

// What stands where a file is read but is no regular file is refused at once by every reader:
// a FIFO neither holds the open until a writer comes nor is read without end.
struct NotAFileCase {
    const char* label;
    // Makes the entry at path; returns a descriptor the test holds open (-1: none).
    int (*make)(const std::string& path);
};

const NotAFileCase kNotAFileCases[] = {
    {"Folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0 ? -1 : -2; }},
    {"FifoWithoutWriter", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0 ? -1 : -2; }},
    // A writer that never writes nor closes: read to its end, it would be read for ever.
    {"FifoWithSilentWriter",
     [](const std::string& p) {
         return ::mkfifo(p.c_str(), 0644) == 0 ? ::open(p.c_str(), O_RDWR | O_NONBLOCK) : -2;
     }},
    {"LinkToADevice",
     [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0 ? -1 : -2; }},
};

class NotAFile : public FileIo, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, IsRefusedAtOnceByEveryReader)
{
    const std::string target = path("M.LOG");
    const int held = GetParam().make(target);
    ASSERT_NE(held, -2) << std::strerror(errno);
    auto reads = std::async(std::launch::async, [&target] {
        std::vector<char> buffer;
        std::string got;
        got += kvx::readFileInto(target, buffer, 1 << 20) == kvx::ReadResult::Failed ? "F" : "r";
        got += kvx::readWholeFile(target).has_value() ? "r" : "F";
        std::FILE* file = kvx::openRegularFile(target);
        got += file == nullptr ? "F" : "r";
        if (file != nullptr)
            std::fclose(file);
        file = kvx::openRegularFileInMemory(target);
        got += file == nullptr ? "F" : "r";
        if (file != nullptr)
            std::fclose(file);
        got += kvx::MappedMemory::privateCopy(target, 1 << 20).data() == nullptr ? "F" : "r";
        got += kvx::isRegularFile(target) ? "r" : "F";
        return got;
    });
    // A reader that waits is let go (its writer closes), so that the fault fails the test
    // instead of hanging it.
    bool done = reads.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (held >= 0)
        ::close(held);
    EXPECT_TRUE(done) << "a reader waits on " << GetParam().label;
    while (!done) {
        const int writer = ::open(target.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        done = reads.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
    }
    EXPECT_EQ(reads.get(), "FFFFFF");
}

INSTANTIATE_TEST_SUITE_P(FileIo, NotAFile, ::testing::ValuesIn(kNotAFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A log record that the disk cannot take leaves the log as it was before the record, and the
// next record goes right after the last whole one, in a log appended to or started anew.
class LogRecords : public FileIo, public ::testing::WithParamInterface<bool> {};

TEST_P(LogRecords, AreWholeOrNotWritten)
{
    const bool append = GetParam();
    const std::string log = path("RUN.LOG");
    put(log, "old\n");
    std::FILE* file = kvx::openLogFile(log, append);
    ASSERT_NE(file, nullptr);
    const std::string before = append ? "old\n" : "";
    ASSERT_TRUE(kvx::appendLogBytes(file, "first\n"));
    {
        const kvxtest::FileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(kvx::appendLogBytes(file, std::string(40, 'x')));
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(slurp(log), before + "first\n");
    }
    EXPECT_TRUE(kvx::appendLogBytes(file, "next\n"));
    EXPECT_EQ(kvx::openFilePath(file), fs::canonical(log).string());
    std::fclose(file);
    EXPECT_EQ(slurp(log), before + "first\nnext\n");
}

INSTANTIATE_TEST_SUITE_P(FileIo, LogRecords, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Appended" : "StartedAnew"; });

// A file read whole into its stream reads, seeks and tells as the file opened on disk does, at
// every size around the stream's buffer; one above the size limit is read from the file.
TEST_F(FileIo, AStreamReadWholeReadsAsTheFile)
{
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1023),
                                   std::size_t(8192), std::size_t(70001)}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        const std::string target = path("S.ASM");
        ASSERT_EQ(kvx::replaceFile(target, bytes), kvx::ReplaceResult::Replaced);
        for (const std::size_t limit : {kvx::kMaxReadSize, size / 2}) {
            std::FILE* disk = kvx::openRegularFile(target);
            std::FILE* memory = kvx::openRegularFileInMemory(target, limit);
            ASSERT_NE(memory, nullptr);
            // Blocks of odd sizes, a seek back, a seek from the end and one past it.
            const long seeks[][2] = {{0, SEEK_SET}, {static_cast<long>(size / 3), SEEK_SET},
                                     {-static_cast<long>(size / 4), SEEK_END},
                                     {5, SEEK_CUR}, {100, SEEK_END}};
            for (const auto& seek : seeks) {
                EXPECT_EQ(std::fseek(memory, seek[0], static_cast<int>(seek[1])),
                          std::fseek(disk, seek[0], static_cast<int>(seek[1])));
                EXPECT_EQ(std::ftell(memory), std::ftell(disk)) << size << " " << seek[0];
                char a[1000], b[1000];
                for (int block = 0; block < 3; ++block) {
                    const std::size_t n = std::fread(a, 1, 333 + block, memory);
                    ASSERT_EQ(n, std::fread(b, 1, 333 + block, disk)) << size;
                    EXPECT_EQ(std::string(a, n), std::string(b, n)) << size;
                }
                EXPECT_EQ(std::fgetc(memory), std::fgetc(disk));
            }
            std::fclose(memory);
            std::fclose(disk);
        }
    }
    EXPECT_EQ(kvx::openRegularFileInMemory(path("missing")), nullptr);
}

TEST_F(FileIo, ANewFileNeverReplacesOne)
{
    const std::string target = path("LOG00.DAT");
    EXPECT_TRUE(kvx::createNewFile(target, "first"));
    EXPECT_FALSE(kvx::createNewFile(target, "second"));
    EXPECT_EQ(slurp(target), "first");
    kvx::replaceWriteFailAt = 2;
    EXPECT_FALSE(kvx::createNewFile(path("LOG01.DAT"), "cut short"));
    EXPECT_FALSE(fs::exists(dir_ / "LOG01.DAT"));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, ModifiedTimeOrdersFilesAndIsNoneForAMissingOne)
{
    put(path("OLD"), "a");
    put(path("NEW"), "b");
    fs::last_write_time(dir_ / "OLD", fs::last_write_time(dir_ / "NEW") - std::chrono::seconds(5));
    const auto older = kvx::modifiedTime(path("OLD"));
    const auto newer = kvx::modifiedTime(path("NEW"));
    ASSERT_TRUE(older && newer);
    EXPECT_LT(*older, *newer);
    EXPECT_FALSE(kvx::modifiedTime(path("NONE")));
}

TEST_F(FileIo, WritePermissionIsRemovedFromTheRightKindOnly)
{
    put(path("CHIP.INC"), "x");
    fs::create_directory(dir_ / "SUB");
    kvx::removeWritePermission(path("CHIP.INC"), true);   // not a folder: left alone
    EXPECT_NE(fs::status(dir_ / "CHIP.INC").permissions() & fs::perms::owner_write,
              fs::perms::none);
    kvx::removeWritePermission(path("CHIP.INC"), false);
    EXPECT_EQ(fs::status(dir_ / "CHIP.INC").permissions() & fs::perms::all & ~fs::perms::owner_read
                  & ~fs::perms::group_read & ~fs::perms::others_read,
              fs::perms::none);
    kvx::removeWritePermission(path("SUB"), true);
    EXPECT_EQ(fs::status(dir_ / "SUB").permissions() & fs::perms::owner_write, fs::perms::none);
    fs::permissions(dir_ / "SUB", fs::perms::owner_all);
}

TEST_F(FileIo, APrivateCopyNeverChangesItsFile)
{
    const std::string file = path("ERRINFO.MSG");
    put(file, "0001 text");
    {
        kvx::MappedMemory copy = kvx::MappedMemory::privateCopy(file, 1024);
        ASSERT_NE(copy.data(), nullptr);
        ASSERT_EQ(copy.size(), 9u);
        std::memcpy(copy.data(), "9999", 4);
        EXPECT_EQ(std::string(static_cast<char*>(copy.data()), 4), "9999");
    }
    EXPECT_EQ(slurp(file), "0001 text");
    EXPECT_EQ(kvx::MappedMemory::privateCopy(file, 8).data(), nullptr);   // larger than allowed
    put(path("EMPTY"), "");
    EXPECT_EQ(kvx::MappedMemory::privateCopy(path("EMPTY"), 1024).data(), nullptr);
    EXPECT_EQ(kvx::MappedMemory::privateCopy(dir_.string(), 1024).data(), nullptr);
}

TEST_F(FileIo, AnonymousMemoryComesZeroed)
{
    kvx::MappedMemory memory = kvx::MappedMemory::anonymous(1 << 16, true);
    ASSERT_NE(memory.data(), nullptr);
    const auto* bytes = static_cast<const unsigned char*>(memory.data());
    for (std::size_t i = 0; i < memory.size(); i += 4093)
        ASSERT_EQ(bytes[i], 0) << i;
    kvx::MappedMemory moved = std::move(memory);
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(moved.size(), 1u << 16);
}

}  // namespace

// Fill RAM through the session's target: the ranges a fill accepts and refuses with their
// messages, fills from and saves to raw files, the system registers left alone, and the values
// the dialog shows again.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codegen/chip_params.h"
#include "debugger/fake_target.h"
#include "debugger/fill_ram.h"
#include "debugger/session.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace {

// The dialog answered from a queue of requests (texts, mode, file); an empty queue cancels.
class FillRam : public ::testing::Test {
protected:
    // Each test starts from a fresh session and fill state, with its own target and a RAM size of
    // 0x40, so the globals one test changes do not reach the next.
    void SetUp() override
    {
        kvx::resetDebugSession();
        kvx::resetFillRam();
        auto fake = std::make_unique<kvxtest::FakeTarget>();
        // Taken before the move below, which leaves fake empty. The session owns the target from
        // then on, and the tests only look at its cells through this pointer.
        target = fake.get();
        // The cells go far past the RAM size of 0x40. A write beyond the range would therefore
        // land and be seen, where a missing cell would just refuse it. 0x11 is the background that
        // shows a cell was left alone.
        for (int a = 0; a < 0x200; ++a)
            target->cells[a] = 0x11;
        kvx::debugSession().setTarget(std::move(fake));
        savedRamSize_ = g_RamSize;
        g_RamSize = 0x40;
        g_RunBusy = 0;
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            boxes.emplace_back(text);
            return IDOK;
        };
        // The message box handler captures this fixture, so TearDown has to install empty services
        // before the fixture goes away.
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        g_RamSize = savedRamSize_;
        kvx::resetDebugSession();
        kvx::resetFillRam();
        Ide_Install_Services(IDE_SERVICES{});
    }
    // Only queues the request; run() hands the answers out in this order, one for each time the
    // dialog opens.
    void answer(std::string start, std::string length, std::string data, int mode = 0,
                std::string file = "")
    {
        answers.push_back({std::move(start), std::move(length), std::move(data), mode,
                           std::move(file)});
    }
    // Each call of the callback stands for one opening of the dialog. A refused answer makes it
    // open again, and with the queue empty that second opening cancels, which is why a single
    // refused answer ends in false.
    bool run()
    {
        return Dbg_Fill_Ram([this](FILL_RAM_REQUEST& r) {
            // Recorded before the answer overwrites it, so shown keeps what the dialog offered at
            // each opening.
            shown.push_back(r);
            if (answers.empty())
                return false;
            const FILL_RAM_REQUEST a = answers.front();
            answers.pop_front();
            r.start = a.start;
            r.length = a.length;
            r.data = a.data;
            r.mode = a.mode;
            r.file = a.file;
            return true;
        });
    }
    // The addresses below `to` that hold value.
    std::vector<int> holding(std::uint8_t value, int to = 0x100) const
    {
        std::vector<int> at;
        for (int a = 0; a < to; ++a)
            if (target->cells.at(a) == value)
                at.push_back(a);
        return at;
    }
    // Half open: from is included and to is not, so range(0, 0x10) is 0 to 0x0F.
    static std::vector<int> range(int from, int to)
    {
        std::vector<int> r;
        for (int a = from; a < to; ++a)
            r.push_back(a);
        return r;
    }

    kvxtest::FakeTarget* target = nullptr;
    std::deque<FILL_RAM_REQUEST> answers;
    std::vector<FILL_RAM_REQUEST> shown;
    std::vector<std::string> boxes;
    kvxtest::TempFolder temp{"fillram"};
    int savedRamSize_ = 0;
};

TEST_F(FillRam, FillsExactlyTheRangeAskedFor)
{
    // The texts are hexadecimal: length 10 is 16 cells, 0 to 0x0F.
    answer("0", "10", "FF");
    EXPECT_TRUE(run());
    EXPECT_EQ(holding(0xFF), range(0, 0x10));
    EXPECT_TRUE(boxes.empty());
}

struct RangeCase {
    const char* start;
    const char* length;
    const char* data;
    bool filled;              // the first answer is taken
    const char* message;      // shown before the dialog opens again, "" none
};

TEST_F(FillRam, RangesAndValuesAreCheckedBeforeAnythingIsWritten)
{
    // The end of the range may equal the RAM size: 0x30 + 0x10 = 0x40 is taken, while 0x30 + 0x11
    // = 0x41 is one too many.
    const RangeCase cases[] = {
        {"30", "10", "5A", true, ""},                          // up to the RAM's end
        {"30", "11", "5A", false, "The length too long !!"},
        {"40", "1", "5A", false, ""},                          // start at the RAM size
        {"0", "0", "5A", false, "Length can not be zero !!"},
        {"0", "1", "100", false, ""},                          // data above a byte
        {"", "1", "5A", false, ""},
        {"0", "", "5A", false, ""},
        {"0", "1", "", false, ""},
        {"G", "1", "5A", false, ""},
    };
    for (const RangeCase& c : cases) {
        // Without this, the 5A of the accepted first case would still be there and the refused
        // cases would seem to have written.
        for (auto& [a, v] : target->cells)
            v = 0x11;
        boxes.clear();
        answers.clear();
        answer(c.start, c.length, c.data);
        EXPECT_EQ(run(), c.filled) << c.start << " " << c.length << " " << c.data;
        EXPECT_EQ(holding(0x5A).empty(), !c.filled) << c.start << " " << c.length;
        // An empty message means that no box came up at all, not a box with an empty text.
        EXPECT_EQ(boxes, std::string(c.message).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message})
            << c.start << " " << c.length << " " << c.data;
    }
}

TEST_F(FillRam, RefusedValuesAreShownAgainAndTheLastGoodOnesNextTime)
{
    answer("30", "11", "5A");
    answer("30", "10", "5A");
    EXPECT_TRUE(run());
    // The refusal and the retry are two openings within one run.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].start, "0");
    EXPECT_EQ(shown[0].length, "1");
    EXPECT_EQ(shown[1].start, "30");
    EXPECT_EQ(shown[1].length, "11") << "a refused length is still shown";
    EXPECT_EQ(shown[1].data, "5A");
    answer("1", "1", "0");
    // A new command offers the accepted length 10, not the refused 11.
    EXPECT_FALSE(Dbg_Fill_Ram([](FILL_RAM_REQUEST& r) {
        EXPECT_EQ(r.start, "30");
        EXPECT_EQ(r.length, "10");
        return false;
    })) << "cancelled";
}

TEST_F(FillRam, FromAFileWritesItsBytesAndAFileTooLongIsRefused)
{
    const std::string five = temp.path().string() + "/five.bin";
    std::ofstream(five, std::ios::binary) << std::string("\x01\x02\x03\x04\x05", 5);
    // In mode 1 the length comes from the file, so the empty length and data texts are not
    // refused. Five bytes from 8 fill 8 to 12; cells 7 and 13 are the neighbours that must stay.
    answer("8", "", "", 1, five);
    EXPECT_TRUE(run());
    EXPECT_EQ(target->cells.at(7), 0x11);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(target->cells.at(8 + k), k + 1);
    EXPECT_EQ(target->cells.at(13), 0x11);
    EXPECT_EQ(g_FillRam.data, 5) << "the last byte moved";
    EXPECT_EQ(g_FillRam.length, 5);

    // 0x3C + 5 = 0x41 passes the RAM size of 0x40. The plain fill queued next is what lets this
    // run end in true.
    answer("3C", "", "", 1, five);
    answer("0", "1", "0");
    EXPECT_TRUE(run());
    EXPECT_EQ(boxes, std::vector<std::string>{"The length too long !!"});

    boxes.clear();
    answer("0", "", "", 1, temp.path().string() + "/missing.bin");
    EXPECT_FALSE(run());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("missing.bin"), std::string::npos);
}

TEST_F(FillRam, SaveWritesExactlyTheRangeAsRawBytes)
{
    // The largest value is 0x3F * 3 = 189, so nothing wraps and each cell differs, which would
    // expose a shifted range.
    for (int a = 0; a < 0x40; ++a)
        target->cells[a] = static_cast<std::uint8_t>(a * 3);
    const std::string out = temp.path().string() + "/out.bin";
    // Longer than the 32 bytes saved, so any leftover would show in the size.
    std::ofstream(out, std::ios::binary) << std::string(100, 'x');   // replaced whole
    answer("10", "20", "", 2, out);
    EXPECT_TRUE(run());
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 0x20u);
    // The cast matters where char is signed: values from 129 up would otherwise compare as
    // negative.
    for (int k = 0; k < 0x20; ++k)
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(k)]), (0x10 + k) * 3);

    answer("0", "4", "", 2, temp.path().string() + "/no/such/folder/out.bin");
    EXPECT_FALSE(run()) << "a file that cannot be written reopens the dialog";
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(FillRam, TheSystemRegistersAreNotWritten)
{
    // Raised so that 0x70 to 0x9F lies inside the RAM and the length check does not refuse it
    // first.
    g_RamSize = 0x180;
    answer("70", "30", "A5");
    EXPECT_TRUE(run());
    // The fill still succeeds, but of the 0x30 cells asked for only the 16 below 0x80 change.
    EXPECT_EQ(holding(0xA5, 0x180), range(0x70, 0x80));
    EXPECT_EQ(target->cells.at(0x80), 0x11);
    EXPECT_EQ(target->cells.at(0x9F), 0x11);
}

TEST_F(FillRam, AFillDuringARunWritesNothing)
{
    g_RunBusy = 1;
    answer("0", "10", "FF");
    run();
    // Cleared before the check, so the flag does not stay set whatever the outcome.
    g_RunBusy = 0;
    EXPECT_TRUE(holding(0xFF).empty());
}

}  // namespace

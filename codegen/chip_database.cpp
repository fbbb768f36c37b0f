// The chip database: the CHIP_INFO record format, the list of chips, loading KVXASM.DEF, and
// the E.V. chip table that selection reads.
#include "codegen/chip_database.h"

#include <array>

#include "platform/paths.h"
#include "services/paths.h"

CChipList g_ChipList;

const kvx::ArchiveClass CHIP_INFO::kClass = {
    "CHIP_INFO", CHIP_INFO::kSchema, [] { return std::make_unique<CHIP_INFO>(); }};

namespace {

// The numbers of a record between its two leading texts and the E.V. chip name (fields 3 to
// 39), and those after it (41, 42), in file order.
std::array<std::int32_t*, 37> numbersBeforeEvName(CHIP_INFO& c)
{
    return {&c.vromSize,    &c.codeSize,    &c.promSize,    &c.ramSize,     &c.dualClock,
            &c.lcd,         &c.ad8,         &c.da,          &c.dtmf,        &c.intRtc,
            &c.intTc1,      &c.intTc0,      &c.intT0,       &c.intSio,      &c.intP02,
            &c.intP01,      &c.intP00,      &c.portPins[0], &c.portPins[1], &c.portPins[2],
            &c.portPins[3], &c.portPins[4], &c.portPins[5], &c.portPins[6], &c.portPins[7],
            &c.lcdSize,     &c.lcdBits,     &c.wideCore,    &c.amp,         &c.ad10,
            &c.tc1r,        &c.ad12,        &c.mul,         &c.greenMode,   &c.tc1Out,
            &c.fsk,         &c.buzz};
}

struct EvChipRow {
    const char* name;
    kvx::EvChipInfo info;
};

// E.V. chip    class  CPU-mode OSCM  B0MOV_MI_LIMIT  option dialog
constexpr EvChipRow kEvChips[] = {
    {"VQ1A", {4, false, true, 1490}},
    {"VQ2B", {5, false, true, 1490}},
    {"VQ4A", {6, false, true, 1492}},
    {"VQ4PA", {2, false, true, 1493}},
    {"VQ5A", {7, false, true, 1492}},
    {"VQ5PA", {3, true, false, 1491}},
    {"VQ9A", {8, false, false, 1490}},
    {"VQX2", {10, false, true, 0}},
    {"VQX3", {11, true, false, 0}},
};

}  // namespace

void CHIP_INFO::Serialize(kvx::Archive& ar)
{
    const auto numbers = numbersBeforeEvName(*this);
    if (ar.isStoring()) {
        ar.writeString(chipName);
        ar.writeString(testFile);
        for (std::int32_t* n : numbers) ar.writeInt(*n);
        ar.writeString(evChipName);
        ar.writeInt(p1w);
        ar.writeInt(pwm0);
        // The extension chain in its current form: PWM1 and five spare words, no second part.
        ar.writeInt(1);
        ar.writeInt(pwm1);
        for (int i = 0; i < 5; ++i) ar.writeInt(0);
        ar.writeInt(0);
        return;
    }
    chipName = ar.readString();
    testFile = ar.readString();
    for (std::int32_t* n : numbers) *n = ar.readInt();
    evChipName = ar.readString();
    p1w = ar.readInt();
    pwm0 = ar.readInt();
    pwm1 = 0;
    if (ar.readInt() != 0) {
        pwm1 = ar.readInt();
        for (int i = 0; i < 5; ++i) reserved[i] = ar.readInt();
        if (ar.readInt() != 0) {
            for (std::int32_t& word : reserved) word = ar.readInt();
            ar.readInt();   // a third extension flag: nothing follows it yet
        }
    }
    anyAd = (ad8 != 0 || ad10 != 0 || ad12 != 0) ? 1 : 0;
    for (std::int32_t& word : reserved) word = 0;
}

CHIP_INFO* CChipList::FindByName(std::string_view name) const
{
    for (const auto& chip : chips) {
        if (kvx::equalsNoCase(chip->chipName, name)) return chip.get();
    }
    return nullptr;
}

void CChipList::Serialize(kvx::Archive& ar)
{
    if (ar.isStoring()) {
        ar.writeCount(chips.size());
        for (const auto& chip : chips) ar.writeObject(chip.get());
        return;
    }
    const std::size_t count = ar.readCount();
    for (std::size_t i = 0; i < count; ++i) {
        auto chip = std::dynamic_pointer_cast<CHIP_INFO>(ar.readObject(&CHIP_INFO::kClass));
        // Every reader of the list takes its elements as chips: a null entry is not one.
        if (!chip) throw kvx::ArchiveError("chip database entry is not a chip");
        chips.push_back(std::move(chip));
    }
}

int Chip_Load_Database()
{
    g_ChipList.RemoveAll();
    const std::optional<std::string> path =
        Ide_Program_Subpath_If_Exists(std::string("KVXASM") + ".DEF");
    if (!path) return 1;
    if (Ide_Load_Object(*path, g_ChipList, {&CHIP_INFO::kClass})) return 1;
    // A database read only in part would offer some chips with wrong data: keep none.
    g_ChipList.RemoveAll();
    return 0;
}

namespace kvx {

EvChipInfo evChipInfo(std::string_view evChipName)
{
    for (const EvChipRow& row : kEvChips) {
        if (kvx::equalsNoCase(evChipName, row.name)) return row.info;
    }
    return {1, false, true, 0};
}

void loadChipList(const std::vector<std::uint8_t>& bytes, CChipList& list)
{
    // An empty database would make every chip of a source unknown without saying why.
    if (bytes.empty()) throw ArchiveError("the chip database is empty");
    Archive ar(bytes);
    ar.addClass(CHIP_INFO::kClass);
    list.Serialize(ar);
}

std::vector<std::uint8_t> storeChipList(CChipList& list)
{
    Archive ar;
    list.Serialize(ar);
    return ar.bytes();
}

}  // namespace kvx

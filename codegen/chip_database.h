// The chip database: one CHIP_INFO per chip known without a description file, the list of them
// (g_ChipList) and its file KVXASM.DEF in the program folder, read once at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive.h"

// One chip of the database. Persistent class "CHIP_INFO", schema 3.
class CHIP_INFO : public kvx::Serializable {
public:
    static constexpr std::uint16_t kSchema = 3;
    static const kvx::ArchiveClass kClass;

    std::string chipName;     // the name written after CHIP; unique, compared without case
    std::string testFile;     // test-pattern source; empty when none
    std::string evChipName;   // the E.V. chip that emulates it
    std::int32_t vromSize = 0;    // K words of ROM below the PROM
    std::int32_t codeSize = 0;    // K words available to user code
    std::int32_t promSize = 0;    // K words; also where the PROM starts (in K words)
    std::int32_t ramSize = 0;     // bytes of data RAM
    std::int32_t dualClock = 0;
    std::int32_t greenMode = 0;
    std::int32_t lcd = 0;
    std::int32_t anyAd = 0;       // derived after loading (AD8, AD10 or AD12); never stored
    std::int32_t da = 0;
    std::int32_t dtmf = 0;
    std::int32_t intRtc = 0;
    std::int32_t intTc1 = 0;
    std::int32_t intTc0 = 0;
    std::int32_t intT0 = 0;
    std::int32_t intSio = 0;
    std::int32_t intP02 = 0;
    std::int32_t intP01 = 0;
    std::int32_t intP00 = 0;
    std::int32_t portPins[8] = {};  // pin counts of P0 to P7 (0 = no such port)
    std::int32_t lcdSize = 0;     // LCD RAM cells
    std::int32_t lcdBits = 0;     // bits per LCD cell; 16 = the 16-bit LCD layout
    std::int32_t wideCore = 0;
    std::int32_t amp = 0;
    std::int32_t ad8 = 0;
    std::int32_t ad10 = 0;
    std::int32_t ad12 = 0;
    std::int32_t tc1r = 0;
    std::int32_t buzz = 0;
    std::int32_t tc1Out = 0;
    std::int32_t pwm0 = 0;
    std::int32_t pwm1 = 0;
    std::int32_t mul = 0;
    std::int32_t p1w = 0;
    std::int32_t fsk = 0;
    std::int32_t reserved[6] = {};  // always 0 after loading

    // Reads or writes one record: the 42 fields in file order, then the extension chain (first
    // flag 1, PWM1, five zero words, second flag 0 when written).
    void Serialize(kvx::Archive& ar) override;
    const kvx::ArchiveClass* archiveClass() const override { return &kClass; }
};

// The typed list of CHIP_INFO objects in file order; it owns its elements. Serialised as an
// object list: the element count, then each element with its class tag.
class CChipList : public kvx::Serializable {
public:
    std::vector<std::shared_ptr<CHIP_INFO>> chips;

    // The first chip, in list order, whose name equals the text without regard to letter case.
    CHIP_INFO* FindByName(std::string_view name) const;

    void Serialize(kvx::Archive& ar) override;

    void RemoveAll() { chips.clear(); }
    std::size_t GetCount() const { return chips.size(); }
};

// The one database of the process: empty until Chip_Load_Database runs.
extern CChipList g_ChipList;

// Loads KVXASM.DEF from the program folder into g_ChipList. 1 when the file is absent (the
// database stays empty) or was read; 0 after "The version are not equal" when it could not be
// read (an empty, short or otherwise corrupt file), and the list is then left empty.
int Chip_Load_Database();

namespace kvx {

// File name of the database in the program folder.
inline constexpr const char* kChipDatabaseName = "KVXASM.DEF";

// What an E.V. chip name selects.
struct EvChipInfo {
    int evClass;         // g_EvChipClass
    bool cpuModeLayout;  // OSCM in the CPU-mode layout (else the watchdog-rate layout)
    bool b0movLimit;     // the B0MOV_MI_LIMIT capability
    int dialogTemplate;  // per-family code-option dialog; 0 none
};

// Looks an E.V. chip name up (without regard to letter case); any other name gives class 1.
EvChipInfo evChipInfo(std::string_view evChipName);

// Reads a database from bytes as KVXASM.DEF is read, appending to the list; throws ArchiveError
// when they do not hold a whole database (an empty byte string included).
void loadChipList(const std::vector<std::uint8_t>& bytes, CChipList& list);

// The bytes of KVXASM.DEF for a list.
std::vector<std::uint8_t> storeChipList(CChipList& list);

}  // namespace kvx

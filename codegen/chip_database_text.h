// The text form of the chip database: the source from which the chip database tool writes
// KVXASM.DEF, and the listing it prints of a database.
//
// One block per chip: a line "[NAME]" opens it, then "key = value" lines give its fields; a
// field not given is 0 (empty for a text). Lines starting with ';' or '#' and blank lines are
// ignored; keys ignore letter case. Keys:
//   test_file, ev_chip                  texts (the rest of the line, blanks trimmed)
//   vrom, code, prom                    sizes in K words
//   ram, lcd_size, lcd_bits             numbers
//   ports                               up to eight pin counts, P0 first (missing ones 0)
//   dual_clock green_mode lcd da dtmf int_rtc int_tc1 int_tc0 int_t0 int_sio int_p02
//   int_p01 int_p00 wide_core amp ad8 ad10 ad12 tc1r buzz tc1out pwm0 pwm1 mul p1w fsk
//                                       flags, 0 or 1
// Numbers are decimal or hexadecimal with "0x".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class CChipList;

namespace kvx {

// A text that is not a valid chip description; the message names the line.
class ChipTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends the chips of the text to the list, in text order. Throws ChipTextError for an unknown
// key, a malformed or out-of-range value, a key given twice in one block, a field outside any
// block, or two chips whose names differ only in letter case.
void parseChipText(std::string_view text, CChipList& list);

// The text of a list, every field written, in the form parseChipText reads back.
std::string chipListToText(const CChipList& list);

}  // namespace kvx

// A plug-in library for the loader's tests: its export accepts a variable-exchange record whose
// first word is 0x1234 and notes the record's second word so the test can see it was called.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int PLN_Link_Var(std::uintptr_t* record)
{
    if (record == nullptr || record[0] != 0x1234)
        return 0;
    record[1] = 0x5678;
    return 1;
}

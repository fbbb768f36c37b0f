// Builders of the static keyword families, called once by the keyword table set-up.
#pragma once

namespace kvx {

// The instruction families KVX8BASE, KVX82X and PIC2KVX (one array of rows).
void buildInstructionFamilies();

// DIFFCPU, ALLCPU, CONVER_FILE, INITCPU, INITCPU2 and HICPU, in this order.
void buildDirectiveFamilies();

}  // namespace kvx

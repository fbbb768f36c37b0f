// Pin stimulus: the <main file>.PIN file compiled into a small program of nodes that tie input
// pins high or low, make them follow other pins, or change them while a key is held, released
// or toggled in the source view during a run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_chip.h"

// Token codes: keys 0-383 (their character code, + 48 with Shift, + 96 with Ctrl), pins
// 384 + port x 8 + bit, the sources and the always-true condition.
inline constexpr int kStimPinBase = 384;
inline constexpr int kStimVcc = 240;    // VCC, VDD: forced high
inline constexpr int kStimVss = 241;    // forced low
inline constexpr int kStimPh = 242;     // high
inline constexpr int kStimPl = 243;     // low
inline constexpr int kStimEnd = 244;    // release
inline constexpr int kStimTrue = 245;   // condition: always

// Flags the token reader notes: the prefix (4 none, 5 "-" or "/", 6 "^") in the low bits, and
// whether the token is a pin, a key or a source.
inline constexpr std::uint32_t kStimPrefixNone = 4;
inline constexpr std::uint32_t kStimPrefixInvert = 5;
inline constexpr std::uint32_t kStimPrefixToggle = 6;
inline constexpr std::uint32_t kStimPrefixMask = 0xFF;
inline constexpr std::uint32_t kStimFlagPin = 1u << 16;
inline constexpr std::uint32_t kStimFlagKey = 1u << 17;
inline constexpr std::uint32_t kStimFlagSource = 1u << 18;

// Node handlers, the first word of every node.
enum StimHandler : std::uint32_t {
    kStimDrive = 1,    // [Drive, pin code, level, next], further pairs [level, next]
    kStimLevel = 2,    // [Level | L << 8, condition flags, level word, drive node]
    kStimToggle = 3,   // [Toggle, level, level word, drive node]
    kStimCopy = 4,     // [Copy, source pin code, level word, drive node]
    kStimHold = 5,     // [Hold, condition flags, Copy, source pin code, level word, drive node]
};

// The compiled program (word 0 is never a node, so an index of 0 means none), the 512 lists of
// node indices by code, the drive nodes and the keys held now.
inline constexpr std::vector<std::uint32_t>& g_StimProgram = g_SimChip.stimProgram;
inline constexpr auto& g_StimLists = g_SimChip.stimLists;
inline constexpr std::vector<std::uint32_t>& g_StimDriveNodes = g_SimChip.stimDriveNodes;
inline constexpr std::vector<int>& g_StimHeldKeys = g_SimChip.stimHeldKeys;

// 0 when no stimulus is loaded; while a key's nodes run 1 = key down, 2 = key up. Written by the
// run worker, read by the source view's key messages on the user-interface thread (so outside
// the chip record).
extern std::atomic<int> g_PinStimKeyState;
// While the nodes that depend on a pin run: 1 the pin is high, 2 low, 0 not driven.
inline constexpr int& g_StimPinState = g_SimChip.stimPinState;

// Key events from the source view: bit 31 marks an event, bit 30 a key-down, bits 0-15 the key
// code; a free entry is 0. The view writes free entries at the write index, the run worker
// takes them at the read index.
inline constexpr int kKeyRingSize = 32;
inline constexpr std::uint32_t kKeyEventFlag = 0x80000000u;
inline constexpr std::uint32_t kKeyEventDown = 0x40000000u;
struct KEY_RING {
    std::atomic<std::uint32_t> entries[kKeyRingSize] = {};
    std::atomic<int> writeIndex{0};
    int readIndex = 0;
};
extern KEY_RING g_KeyRing;

// Key-message flags (the high word of the message's parameter) and the modifiers held.
inline constexpr unsigned kKeyFlagUp = 0x8000;        // transition: the key goes up
inline constexpr unsigned kKeyFlagWasDown = 0x4000;   // previous state: the key was down
inline constexpr unsigned kKeyShift = 1;
inline constexpr unsigned kKeyControl = 2;

// The code of a token (without its prefix), 0 when it is none; flags, when given, receive the
// prefix and kind flags.
int Sim_Pin_Token_Code(const std::string& token, std::uint32_t* flags = nullptr);

// Clears the stimulus and compiles <main file>.PIN when it exists. Installs the port write hook.
void Sim_Load_Pin_File(const std::string& mainPath);
// Compiles a stimulus file; bad names stop the loading with a message (what was compiled
// before stays), unusable sources and conditions are reported and skipped.
void Sim_Parse_Pin_File(const std::string& path);

// A key message of the source view: 1 when consumed. Only while a run is active and a
// stimulus is loaded; an auto-repeated key-down is consumed and dropped.
int Sim_Queue_Key_Event(int key, unsigned keyFlags, unsigned modifiers);
// Takes the event at the ring's read index (the run loops call it when one is there).
void Sim_Consume_Key_Event();
// Whether the ring's read entry holds an event (every instruction of a run asks).
inline bool Sim_Key_Event_Pending()
{
    return (g_KeyRing.entries[g_KeyRing.readIndex].load(std::memory_order_acquire) &
            kKeyEventFlag) != 0;
}
// Releases every held key at the end of Step Over, Step Out, Go and run to cursor.
void Sim_Apply_Held_Keys();
// The port and mode write routines' hook: the pins of the changed bits are evaluated.
void Sim_Pin_Write_Hook(int port, int changed);
// After a simulator reset: every drive node runs, then every pin is evaluated.
void Sim_Stim_Reapply();
// Evaluates the pins first + bit for each set bit of the 16-bit mask.
void Sim_Stim_Eval_Pins(int first, unsigned mask);

namespace kvx {
// Empties the stimulus, the lists and the key ring.
void resetPinStimulus();
}  // namespace kvx

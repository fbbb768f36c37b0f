// Pin stimulus: reading and compiling the .PIN file, and running its nodes on key events, port
// writes and resets.
#include "sim/pin_stimulus.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "sim/chip_state.h"
#include "sim/run_record.h"
#include "sim/trace.h"

// Read by the source view's key messages on the user-interface thread: kept outside the chip
// record, as the key ring is.
std::atomic<int> g_PinStimKeyState{0};
// An entry of 0 is a free slot. Sim_Queue_Key_Event fills a slot by swapping 0 for an event, and
// Sim_Consume_Key_Event frees it by swapping 0 back in.
KEY_RING g_KeyRing;

namespace {

// Levels of a drive chain: 0 none, 1 high, 2 low, 4 forced high, 5 forced low, 6 release.
constexpr std::uint32_t kLevelHigh = 1;
constexpr std::uint32_t kLevelLow = 2;
constexpr std::uint32_t kLevelForcedHigh = 4;
constexpr std::uint32_t kLevelForcedLow = 5;
constexpr std::uint32_t kLevelRelease = 6;
// Levels from here up, release excepted, are filed as forced, so a 3 copied from a pin's kind
// would count as forced too.
constexpr std::uint32_t kFirstForced = 3;
constexpr int kPinCount = 64;
// Both offsets are added to the character code and keep the ranges apart: digits and letters lie
// at 48-57 and 65-90, with Shift at 96-105 and 113-138, with Control at 144-153 and 161-186.
constexpr int kShiftOffset = 48;
constexpr int kControlOffset = 96;

struct NamedCode {
    std::string_view name;
    int code;
};

// Words with a code of their own; a single letter or digit is its character code.
constexpr NamedCode kSourceWords[] = {
    {"VCC", kStimVcc}, {"VDD", kStimVcc}, {"VSS", kStimVss}, {"PH", kStimPh},
    {"PL", kStimPl},   {"END", kStimEnd},
};
constexpr NamedCode kKeyWords[] = {
    {"SPACE", 32},  {"PAGEUP", 33}, {"PGUP", 33},   {"PAGEDOWN", 34}, {"PGDN", 34},
    {"HOME", 36},   {"LEFT", 37},   {"UP", 38},     {"RIGHT", 39},    {"DOWN", 40},
    {"INS", 45},    {"INSERT", 45}, {"DEL", 46},    {"DELETE", 46},
};
constexpr NamedCode kShiftPrefixes[] = {
    {"SHIFT+", kShiftOffset}, {"SHF+", kShiftOffset}, {"CONTROL+", kControlOffset},
    {"CTRL+", kControlOffset}, {"CTL+", kControlOffset},
};

bool isKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Gives 0 for a word that is not in the table, so no entry may have the code 0. The comparison is
// exact; the caller passes upper case.
int lookup(const NamedCode* table, std::size_t size, std::string_view word)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (table[i].name == word)
            return table[i].code;
    }
    return 0;
}

// A result of 0 means the source has no fixed level. compileLine then accepts it only if it is a
// pin whose level can be copied.
std::uint32_t levelOfSource(int code)
{
    switch (code) {
    case kStimVcc: return kLevelForcedHigh;
    case kStimVss: return kLevelForcedLow;
    case kStimPh: return kLevelHigh;
    case kStimPl: return kLevelLow;
    case kStimEnd: return kLevelRelease;
    default: return 0;
    }
}

// The level words of every drive chain, indexed by what they hold, so that the level a chain
// gives is found without walking it: a pin driven by many lines is evaluated again at every
// change of one of them, and a walk each time made a reset quadratic in the lines.
using ChainIndex = kvx::SimStimChainIndex;
constexpr auto& s_chains = g_SimChip.stimChains;

// Where a hold's copy stands in its source pin's list (the copy's program index -> position + 1,
// 0 while it is in no list), and the lists in which a copy that left was blanked out.
constexpr auto& s_listPosition = g_SimChip.stimListPosition;
constexpr auto& s_blankedLists = g_SimChip.stimBlankedLists;

// The sets hold positions within the chain, not program indices, so their order is the order of
// the chain. A level of 0 belongs to no set and has no say in the result.
void classify(ChainIndex::Chain& chain, std::uint32_t position, std::uint32_t level, bool add)
{
    std::set<std::uint32_t>* set = nullptr;
    if (level == kLevelRelease)
        set = &chain.released;
    else if (level >= kFirstForced)
        set = &chain.forced;
    else if (level != 0)
        set = &chain.plain;
    if (set == nullptr)
        return;
    if (add)
        set->insert(position);
    else
        set->erase(position);
}

// Follows each drive node's chain of (level, next) pairs, which starts at node + 2 and ends at a
// next word of 0. The list positions are cleared as well, so a rebuild belongs to loading, before
// any hold's copy has entered a list.
void buildChains()
{
    const std::vector<std::uint32_t>& p = g_StimProgram;
    s_chains.chainOf.assign(p.size(), 0);
    s_chains.positionOf.assign(p.size(), 0);
    s_chains.chains.clear();
    for (const std::uint32_t node : g_StimDriveNodes) {
        ChainIndex::Chain chain;
        const auto number = static_cast<std::uint32_t>(s_chains.chains.size());
        // The test of chainOf ends the walk at a word that already belongs to a chain, so a loop
        // in the links cannot run on for ever.
        for (std::uint32_t at = node + 2; at != 0 && at + 1 < p.size() && s_chains.chainOf[at] == 0;
             at = p[at + 1]) {
            const auto position = static_cast<std::uint32_t>(chain.words.size());
            // Stored plus 1, because 0 marks a word that is in no chain.
            s_chains.chainOf[at] = number + 1;
            s_chains.positionOf[at] = position;
            chain.words.push_back(at);
            classify(chain, position, p[at], true);
        }
        s_chains.chains.push_back(std::move(chain));
    }
    s_listPosition.assign(p.size(), 0);
    s_blankedLists.clear();
    s_chains.built = true;
}

ChainIndex& chains()
{
    // Built at the first use after loading, so that a file of many lines costs one build and not
    // one for each append.
    if (!s_chains.built)
        buildChains();
    return s_chains;
}

// Writes a level word of the program, keeping its chain's index.
void setLevel(std::uint32_t at, std::uint32_t level)
{
    std::vector<std::uint32_t>& p = g_StimProgram;
    ChainIndex& index = chains();
    if (at < index.chainOf.size() && index.chainOf[at] != 0) {
        ChainIndex::Chain& chain = index.chains[index.chainOf[at] - 1];
        // The old level must be taken out while p[at] still holds it, because the level tells
        // which set the position is in.
        classify(chain, index.positionOf[at], p[at], false);
        classify(chain, index.positionOf[at], level, true);
    }
    p[at] = level;
}

// Returns the program index of the first new word. Nodes refer to one another by such indices and
// not by pointers, since the insertion may move the whole program.
std::uint32_t append(std::initializer_list<std::uint32_t> words)
{
    s_chains.built = false;
    const auto index = static_cast<std::uint32_t>(g_StimProgram.size());
    g_StimProgram.insert(g_StimProgram.end(), words);
    return index;
}

bool isPinCode(int code)
{
    return code >= kStimPinBase && code < kStimPinBase + kPinCount;
}

// Reduces a pin kind to the state that conditions test: 1 for high, 2 for low, forced or not.
// Other kinds give 0, which leaves a conditional node without effect.
int pinStateOfKind(int kind)
{
    if (kind == 1 || kind == 4)
        return 1;
    if (kind == 2 || kind == 5)
        return 2;
    return 0;
}

// Inversion exchanges 1 and 2; a state of 0 stays 0, so an undefined pin does not satisfy an
// inverted condition either.
int swapped(int state)
{
    return state == 1 ? 2 : state == 2 ? 1 : state;
}

// The state a node's condition flags give now.
int conditionState(std::uint32_t flags)
{
    const bool invert = (flags & kStimPrefixMask) == kStimPrefixInvert;
    // g_StimPinState is the state of the pin whose list is running; Sim_Stim_Eval_Pins sets it
    // just before the nodes run.
    if ((flags & kStimFlagPin) != 0)
        return invert ? swapped(g_StimPinState) : g_StimPinState;
    if ((flags & kStimFlagKey) != 0) {
        const int key = g_PinStimKeyState;
        return invert ? swapped(key) : key;
    }
    return 0;
}

// The level of a chain as a walk from its first word finds it: the first forced level before
// the first release, or else the last high or low level before it.
std::uint32_t chainLevel(const ChainIndex::Chain& chain)
{
    const std::vector<std::uint32_t>& p = g_StimProgram;
    const std::uint32_t end = chain.released.empty()
                                  ? static_cast<std::uint32_t>(chain.words.size())
                                  : *chain.released.begin();
    // With the levels 1, 0, 4, 6, 5 the release stands at position 3 and the forced 4 at position
    // 2 wins. Were that 4 a 0, the forced 5 would lie behind the release and the high level at
    // position 0 would be the result.
    if (!chain.forced.empty() && *chain.forced.begin() < end)
        return p[chain.words[*chain.forced.begin()]];
    auto last = chain.plain.lower_bound(end);
    if (last == chain.plain.begin())
        return 0;
    return p[chain.words[*std::prev(last)]];
}

// Works out the pin's level from its whole chain and sets the pin. Each node that changes a level
// word calls this afterwards, since another word of the chain may still decide the level.
void runDrive(std::uint32_t node)
{
    const std::vector<std::uint32_t>& p = g_StimProgram;
    const ChainIndex& index = chains();
    const std::uint32_t first = node + 2;   // the chain's first level word
    std::uint32_t found = 0;
    if (first < index.chainOf.size() && index.chainOf[first] != 0)
        found = chainLevel(index.chains[index.chainOf[first] - 1]);
    const int kind = (found == kLevelRelease) ? 0 : static_cast<int>(found);
    Sim_Set_Pin(static_cast<int>(p[node + 1]) - kStimPinBase, kind);
}

void runNode(std::uint32_t node);

// A hold's copy enters its source pin's list once.
void enterOnce(std::vector<std::uint32_t>& list, std::uint32_t copy)
{
    // Called for its effect: a pending build sizes s_listPosition to the program, and the index
    // below relies on that.
    chains();
    if (s_listPosition[copy] != 0)
        return;
    list.push_back(copy);
    s_listPosition[copy] = static_cast<std::uint32_t>(list.size());
}

// A hold's copy leaves its source pin's list: blanked out where it stands (a node 0 runs as
// nothing), the list closed up when the event that runs the lists is over.
void leave(int code, std::uint32_t copy)
{
    chains();
    const std::uint32_t position = s_listPosition[copy];
    if (position == 0)
        return;
    // Blanking instead of erasing keeps the recorded positions of the other copies in this list
    // right until closeUpLists renumbers them.
    g_StimLists[code][position - 1] = 0;
    s_listPosition[copy] = 0;
    s_blankedLists.push_back(code);
}

void closeUpLists()
{
    for (const int code : s_blankedLists) {
        std::vector<std::uint32_t>& list = g_StimLists[code];
        list.erase(std::remove(list.begin(), list.end(), 0u), list.end());
        // Only hold copies carry a position, so other nodes are passed over. If the list 10, 20,
        // 30 loses the copy 20, it becomes 10, 30, and a copy 30 moves from position 3 to 2.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (s_listPosition[list[i]] != 0)
                s_listPosition[list[i]] = static_cast<std::uint32_t>(i + 1);
    }
    s_blankedLists.clear();
}

// The node carries a complete copy node from its third word on, so node + 2 can be run and listed
// like any other node. While the condition holds, that copy stands in the source pin's list and
// follows the source; when it ends, the level goes back to 0 and the rest of the chain decides.
void runHold(std::uint32_t node)
{
    std::vector<std::uint32_t>& p = g_StimProgram;
    const int state = conditionState(p[node + 1]);
    const std::uint32_t copy = node + 2;
    const auto source = static_cast<int>(p[copy + 1]);
    if (state == 1) {
        enterOnce(g_StimLists[source], copy);
        // Run at once, so that the pin takes the source's present level without waiting for the
        // source to change.
        runNode(copy);
    } else if (state == 2) {
        leave(source, copy);
        setLevel(p[copy + 2], 0);
        runDrive(p[copy + 3]);
    }
}

void runNode(std::uint32_t node)
{
    std::vector<std::uint32_t>& p = g_StimProgram;
    if (node == 0 || node >= p.size())
        return;
    // The low byte is the kind of node; a level node keeps its level in the bits above it.
    switch (p[node] & 0xFF) {
    case kStimDrive:
        runDrive(node);
        break;
    case kStimLevel: {
        const int state = conditionState(p[node + 1]);
        if (state == 0)
            return;
        // A condition that no longer holds writes 0, which withdraws this line from the chain
        // without touching the other lines for the pin.
        setLevel(p[node + 2], state == 1 ? p[node] >> 8 : 0);
        runDrive(p[node + 3]);
        break;
    }
    case kStimToggle:
        // Toggles act on the release of the key, once for each press: the level word changes
        // between 0 and the node's level.
        if (g_PinStimKeyState != 2)
            return;
        setLevel(p[node + 2], p[p[node + 2]] == 0 ? p[node + 1] : 0);
        runDrive(p[node + 3]);
        break;
    case kStimCopy:
        // The source's pin kind is stored as a level word without conversion, as both use the same
        // numbers.
        setLevel(p[node + 2],
                 static_cast<std::uint32_t>(Sim_Get_Pin_Kind(static_cast<int>(p[node + 1]) -
                                                             kStimPinBase)));
        runDrive(p[node + 3]);
        break;
    case kStimHold:
        runHold(node);
        break;
    default:
        break;
    }
}

void runList(int code)
{
    // Nodes may enter or leave lists while they run (holds): walk a copy.
    const std::vector<std::uint32_t> nodes = g_StimLists[code];
    for (const std::uint32_t node : nodes)
        runNode(node);
    closeUpLists();
}

// Per pin: its drive node and the level word of its last pair (0 until the pin has one).
struct PinSlots {
    std::array<std::uint32_t, kPinCount> drive{};
    std::array<std::uint32_t, kPinCount> lastLevel{};
};

void message(const char* pattern, int line, const std::string& token = {})
{
    // Longer text is cut to the buffer. A pattern takes the line first and the token second; one
    // without a %s leaves the token unused.
    char text[512];
    std::snprintf(text, sizeof text, pattern, line, token.c_str());
    Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
}

// The level word that this line writes for its pin.
std::uint32_t levelSlot(PinSlots& slots, int pinCode)
{
    // The first line for a pin creates its drive node with the first pair inside, and later lines
    // link further pairs on, so file order is chain order. If P00 VCC TRUE and P00 PH A open the
    // file, the drive node is at 1 with its level word at 3, and the second pair at 5 is linked
    // through word 4.
    const int pin = pinCode - kStimPinBase;
    if (slots.drive[pin] == 0) {
        const std::uint32_t node = append({kStimDrive, static_cast<std::uint32_t>(pinCode), 0, 0});
        slots.drive[pin] = node;
        slots.lastLevel[pin] = node + 2;
        g_StimDriveNodes.push_back(node);
        std::vector<std::uint32_t>& own = g_StimLists[pinCode];
        // The drive node goes to the front, where Sim_Stim_Eval_Pins looks for it, even if other
        // lines have already put nodes in this pin's list.
        own.insert(own.begin(), node);
        return node + 2;
    }
    const std::uint32_t pair = append({0, 0});
    g_StimProgram[slots.lastLevel[pin] + 1] = pair;
    slots.lastLevel[pin] = pair;
    return pair;
}

struct Token {
    std::string text;
    int code = 0;
    std::uint32_t flags = 0;
};

Token readToken(const std::string& text)
{
    Token t;
    t.text = text;
    t.code = Sim_Pin_Token_Code(text, &t.flags);
    return t;
}

// Compiles one group; false when the loading must stop.
bool compileLine(PinSlots& slots, int line, const Token& pin, const Token& source,
                 const Token& condition)
{
    // An unknown name ends the loading with false. A known but unusable combination further down
    // gives a message and returns true, so the following groups are still read.
    if ((pin.flags & kStimFlagPin) == 0) {
        message("The line %d : %s must a valid pin name", line, pin.text);
        return false;
    }
    if (source.code == 0) {
        message("The line %d : %s must a valid source name", line, source.text);
        return false;
    }
    if (condition.code == 0) {
        message("The line %d : %s must a valid condition name", line, condition.text);
        return false;
    }
    // The slot exists before the combination is checked. A line refused below leaves a pair of
    // level 0, which does not alter what the chain gives.
    const std::uint32_t slot = levelSlot(slots, pin.code);
    const std::uint32_t drive = slots.drive[pin.code - kStimPinBase];
    const std::uint32_t level = levelOfSource(source.code);
    const bool sourceIsPin = isPinCode(source.code);
    const auto sourceCode = static_cast<std::uint32_t>(source.code);
    if (condition.code == kStimTrue) {
        if (level != 0 && level != kLevelRelease) {
            // Written directly and not through setLevel: levelSlot has just marked the index as
            // out of date, so the next build picks the level up.
            g_StimProgram[slot] = level;
        } else if (sourceIsPin) {
            g_StimLists[source.code].push_back(append({kStimCopy, sourceCode, slot, drive}));
        } else {
            message("The line %d : the source not be used", line);
            return true;
        }
    } else if ((condition.flags & kStimPrefixMask) != kStimPrefixToggle) {
        // The reference stays good across append, which grows the program and not the lists.
        std::vector<std::uint32_t>& list = g_StimLists[condition.code];
        const std::uint32_t flags = condition.flags;
        if (level != 0) {
            list.push_back(append({kStimLevel | level << 8, flags, slot, drive}));
        } else if (sourceIsPin) {
            list.push_back(append({kStimHold, flags, kStimCopy, sourceCode, slot, drive}));
        } else {
            message("The line %d : the source not be used", line);
            return true;
        }
    } else if ((condition.flags & kStimFlagPin) != 0) {
        message("The line %d : the condition not be used", line);
        return true;
    } else {
        // A toggle needs a fixed level to switch on and off, so a pin or END cannot be its source.
        if (level == 0 || level == kLevelRelease) {
            message("The line %d : the source not be used", line);
            return true;
        }
        g_StimLists[condition.code].push_back(append({kStimToggle, level, slot, drive}));
    }
    // Any value but 0 turns the stimulus on, so one accepted group is enough for key events and
    // pin writes to be served.
    g_PinStimKeyState = 1;
    return true;
}

void clearStimulus()
{
    for (auto& list : g_StimLists)
        list.clear();
    g_StimDriveNodes.clear();
    g_StimHeldKeys.clear();
    // Word 0 is reserved, so that the index 0 can mean no node and the end of a chain.
    g_StimProgram.assign(1, 0);
    s_chains.built = false;
    for (auto& entry : g_KeyRing.entries)
        entry = 0;
    g_KeyRing.writeIndex = 0;
    g_KeyRing.readIndex = 0;
}

bool runActive()
{
    // The low bit of the counter marks a run in progress; a halt wait steps the counter by 2 and
    // so keeps it.
    return (g_SimRunCounter & 1) != 0;
}

}  // namespace

// Case does not matter. One leading character is taken as a prefix: - or / inverts, ^ toggles. A
// token that is not recognised gives the code 0 and flags of 0, whatever its prefix was.
int Sim_Pin_Token_Code(const std::string& token, std::uint32_t* flags)
{
    std::string word;
    word.reserve(token.size());
    for (const char c : token)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint32_t f = kStimPrefixNone;
    if (!word.empty() && (word[0] == '-' || word[0] == '/' || word[0] == '^')) {
        f = word[0] == '^' ? kStimPrefixToggle : kStimPrefixInvert;
        word.erase(0, 1);
    }
    int code = 0;
    if (word.size() == 3 && word[0] == 'P' && word[1] >= '0' && word[1] <= '7' && word[2] >= '0' &&
        word[2] <= '7') {
        // Both digits are octal, port then bit: P17 is pin 1 * 8 + 7 = 15.
        code = kStimPinBase + (word[1] - '0') * 8 + (word[2] - '0');
        f |= kStimFlagPin;
    } else if (word == "TRUE") {
        code = kStimTrue;
    } else if (const int source = lookup(kSourceWords, std::size(kSourceWords), word)) {
        code = source;
        f |= kStimFlagSource;
    } else if (word.size() == 1 && isKeyChar(word[0])) {
        code = word[0];
        f |= kStimFlagKey;
    } else if (const int key = lookup(kKeyWords, std::size(kKeyWords), word)) {
        code = key;
        f |= kStimFlagKey;
    } else {
        for (const NamedCode& prefix : kShiftPrefixes) {
            // The length must fit exactly, one character after the prefix, so the order of the
            // table is of no importance. CTRL+A gives 65 + 96 = 161.
            if (word.size() == prefix.name.size() + 1 && word.starts_with(prefix.name) &&
                isKeyChar(word.back())) {
                code = word.back() + prefix.code;
                f |= kStimFlagKey;
                break;
            }
        }
    }
    if (flags != nullptr)
        *flags = code != 0 ? f : 0;
    return code;
}

void Sim_Load_Pin_File(const std::string& mainPath)
{
    // Set to 0 first, so the stimulus stays off unless a group of the file compiles. The write
    // hook is installed even without a file.
    g_PinStimKeyState = 0;
    clearStimulus();
    g_SimPinWriteHook = Sim_Pin_Write_Hook;
    const std::string path = kvx::resolvePath(Ide_Path_Change_Ext(mainPath, ".PIN"));
    if (kvx::pathExists(path) && !kvx::isFolder(path))
        Sim_Parse_Pin_File(path);
}

void Sim_Parse_Pin_File(const std::string& path)
{
    clearStimulus();
    const std::optional<std::string> text = kvx::readWholeFile(path);
    if (!text)
        return;
    std::istringstream in(*text);
    PinSlots slots;
    std::string a, b, c;
    // Words are read in threes wherever the line ends fall, so the number in a message counts
    // groups and not text lines. One or two words left at the end are ignored, and groups compiled
    // before a failure stay in force.
    for (int line = 1; in >> a >> b >> c; ++line) {
        if (!compileLine(slots, line, readToken(a), readToken(b), readToken(c)))
            return;
    }
}

// Returns 1 when the key belongs to the stimulus and 0 when the caller may use it otherwise.
// Auto-repeat and an event that finds the ring full also return 1, though nothing is queued.
int Sim_Queue_Key_Event(int key, unsigned keyFlags, unsigned modifiers)
{
    if (g_PinStimKeyState == 0 || !runActive())
        return 0;
    const bool up = (keyFlags & kKeyFlagUp) != 0;
    if (!up && (keyFlags & kKeyFlagWasDown) != 0)
        return 1;
    if (key > 0xFF || !isKeyChar(static_cast<char>(key)))
        return 0;
    int code = key;
    // Shift goes before Control: with both held, A is 65 + 48 = 113.
    if ((modifiers & kKeyShift) != 0)
        code += kShiftOffset;
    else if ((modifiers & kKeyControl) != 0)
        code += kControlOffset;
    if (g_StimLists[code].empty())
        return 0;
    const int at = g_KeyRing.writeIndex;
    std::uint32_t expected = 0;
    const std::uint32_t event =
        kKeyEventFlag | (up ? 0 : kKeyEventDown) | static_cast<std::uint32_t>(code);
    // The swap fails while the slot still holds an unread event; the new one is then dropped and
    // the write index stays.
    if (g_KeyRing.entries[at].compare_exchange_strong(expected, event)) {
        g_KeyRing.writeIndex = (at + 1) % kKeyRingSize;
        // Raised after the entry is in place, so a run that sees the bit finds the event.
        g_RunPending.fetch_or(kRunPendingKey, std::memory_order_release);
    }
    return 1;
}

void Sim_Consume_Key_Event()
{
    const std::uint32_t event = g_KeyRing.entries[g_KeyRing.readIndex].exchange(0);
    g_KeyRing.readIndex = (g_KeyRing.readIndex + 1) % kKeyRingSize;
    if ((event & kKeyEventFlag) == 0)
        return;
    const bool down = (event & kKeyEventDown) != 0;
    // The remainder keeps the index among the key lists, below the lists of the pins.
    const int code = static_cast<int>(event & 0xFFFF) % kStimPinBase;
    g_PinStimKeyState = down ? 1 : 2;
    const auto held = std::find(g_StimHeldKeys.begin(), g_StimHeldKeys.end(), code);
    // Drops a press of a key already held and a release of a key that is not, so each list runs
    // once for each real change.
    if (down == (held != g_StimHeldKeys.end()))
        return;
    if (down)
        g_StimHeldKeys.push_back(code);
    else
        g_StimHeldKeys.erase(held);
    if (g_StimLists[code].empty())
        return;
    Sim_Trace_Ports(static_cast<int>(kTraceTagPorts));
    runList(code);
    Sim_Trace_Ports(static_cast<int>(kTraceTagStimulus));
    // The nodes may have put a wake-up level on a pin, in which case the halted core goes on.
    if (g_DebugState == kDbgHalted && Sim_Wakeup_Pending())
        g_DebugState = kDbgRunning;
}

void Sim_Apply_Held_Keys()
{
    if (g_PinStimKeyState == 0 || g_StimHeldKeys.empty())
        return;
    Sim_Trace_Ports(static_cast<int>(kTraceTagPorts));
    // State 2 runs the lists as if each held key had just been released, so level and hold nodes
    // see the end of their condition. The held keys are then forgotten.
    g_PinStimKeyState = 2;
    const std::vector<int> keys = g_StimHeldKeys;
    for (const int key : keys)
        runList(key);
    Sim_Trace_Ports(static_cast<int>(kTraceTagStimulus));
    g_StimHeldKeys.clear();
}

void Sim_Pin_Write_Hook(int port, int changed)
{
    // In a trace review the pins are not evaluated; a replay restores the ports instead.
    if (g_DebugState == kDbgTraceReview) {
        if (g_TraceReplaying != 0)
            Sim_Restore_Ports();
        return;
    }
    // The eight changed bits become pin numbers: port 2 with 0x05 evaluates the pins 16 and 18.
    Sim_Stim_Eval_Pins(port * 8, static_cast<unsigned>(changed) & 0xFF);
    if (g_DebugState == kDbgHaltStopped && Sim_Wakeup_Pending())
        g_DebugState = kDbgStopped;
    if (runActive())
        Sim_Trace_Ports(static_cast<int>(kTraceTagStimulus));
}

void Sim_Stim_Reapply()
{
    if (g_PinStimKeyState == 0)
        return;
    // A stop requested while the stimulus is applied ends it (one that was standing before
    // is the last run's, and must not keep the pins from their levels).
    const bool stopStanding = g_StopRequest != 0;
    const auto stopped = [stopStanding] { return !stopStanding && g_StopRequest != 0; };
    // All drives run before any condition is evaluated, so a node that tests or copies another pin
    // finds that pin at its own level.
    for (const std::uint32_t node : g_StimDriveNodes) {
        if (stopped())
            return;
        runDrive(node);
    }
    for (int first = 0; first < kPinCount && !stopped(); first += 16)
        Sim_Stim_Eval_Pins(first, 0xFFFF);
}

void Sim_Stim_Eval_Pins(int first, unsigned mask)
{
    for (int bit = 0; bit < 16; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        const int pin = first + bit;
        if (pin < 0 || pin >= kPinCount)
            continue;
        const std::vector<std::uint32_t>& list = g_StimLists[kStimPinBase + pin];
        // levelSlot puts a driven pin's own drive node first. A list that starts otherwise belongs
        // to a pin that is merely a condition or source of other lines.
        const bool ownDrive = !list.empty() && (g_StimProgram[list[0]] & 0xFF) == kStimDrive &&
                              g_StimProgram[list[0] + 1] == static_cast<std::uint32_t>(kStimPinBase + pin);
        if (g_PinStimKeyState == 0 || !ownDrive) {
            Sim_Set_Pin(pin, 0);
        } else {
            runDrive(list[0]);
        }
        if (g_PinStimKeyState == 0 || list.empty())
            continue;
        // Read after the pin was set above, so the nodes below test its new state.
        g_StimPinState = pinStateOfKind(Sim_Get_Pin_Kind(pin));
        // A copy, because holds may add to or blank out entries of this list as they run. The own
        // drive has already run, so the walk starts behind it.
        const std::vector<std::uint32_t> nodes = list;
        for (std::size_t i = ownDrive ? 1 : 0; i < nodes.size(); ++i)
            runNode(nodes[i]);
    }
    closeUpLists();
}

namespace kvx {

void resetPinStimulus()
{
    clearStimulus();
    g_PinStimKeyState = 0;
    g_StimPinState = 0;
}

}  // namespace kvx

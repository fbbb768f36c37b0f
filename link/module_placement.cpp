// Placement of object modules built for relocation: where each word of a module goes in the
// link (ORG ranges at their origins, alignments padded), and the patching of the values held
// with their references once every module is placed.
#include <algorithm>
#include <cstring>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/forward_refs.h"
#include "asm/kinds.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "link/link_reader.h"

namespace kvx::link {

namespace {

constexpr std::uint32_t kNoValue = 0xFFFFFFFF;

// What happens at one module address while the spans are made; at one address a range ends
// before another starts, and both come before an alignment there.
enum class EventKind { RangeEnd, RangeStart, Align };

struct Event {
    std::uint32_t address;
    EventKind kind;
    std::uint32_t value;   // the range's origin and length, or the alignment's exponent
    std::uint32_t length;
};

void makeSpans(LinkState& st)
{
    std::vector<Event> events;
    for (const OrgRange& r : st.orgRanges) {
        events.push_back({r.start, EventKind::RangeStart, r.origin, r.length});
        events.push_back({r.start + r.length, EventKind::RangeEnd, r.origin, r.length});
    }
    for (const Alignment& a : st.alignments)
        events.push_back({a.address, EventKind::Align, a.exponent, 0});
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.address != y.address ? x.address < y.address : x.kind < y.kind;
    });
    // The words outside the ORG ranges follow one another from the base; an ORG range puts its
    // words at its origin, and the words after it go on where those before it stopped.
    std::int64_t freeShift = st.base;
    std::int64_t shift = freeShift;
    bool inRange = false;
    st.spans.push_back({0, shift});
    for (const Event& e : events) {
        switch (e.kind) {
        case EventKind::RangeStart:
            if (!inRange)
                freeShift = shift;
            shift = std::int64_t{e.value} - e.address;
            inRange = true;
            break;
        case EventKind::RangeEnd:
            if (!inRange)
                continue;
            freeShift -= e.length;
            shift = freeShift;
            inRange = false;
            break;
        case EventKind::Align: {
            const std::int64_t size = std::int64_t{1} << std::min<std::uint32_t>(e.value, 20);
            const std::int64_t at = e.address + shift;
            shift += (at + size - 1) / size * size - at;
            if (!inRange)
                freeShift = shift;
            break;
        }
        }
        if (st.spans.back().from == e.address)
            st.spans.back().shift = shift;
        else
            st.spans.push_back({e.address, shift});
    }
}

}  // namespace

std::uint32_t place(LinkState& st, std::uint32_t address)
{
    if (!st.optimised)
        return address + st.base;
    if (st.spans.empty())
        makeSpans(st);
    auto span = std::upper_bound(st.spans.begin(), st.spans.end(), address,
                                 [](std::uint32_t a, const PlacedSpan& s) { return a < s.from; });
    const std::int64_t placed = std::int64_t{address} + std::prev(span)->shift;
    // A forged origin could put a word below 0; such a word is placed past the ROM, where the
    // code-size check refuses it.
    return placed < 0 || placed > 0xFFFFFFF ? 0xFFFFFFF : static_cast<std::uint32_t>(placed);
}

bool isReservedWord(std::uint32_t address)
{
    if (!g_ChipCaps.ENABLE_ORG4_7 && address >= 4 && address < 8)
        return true;
    return g_ChipCaps.ORG3E4_3FB_LIMIT && address >= 0x3E4 && address <= 0x3FB;
}

void resolveHeldReferences()
{
    // A symbol that holds its value in its chain's head is defined with it now: Resolve patches
    // every reference that waited for it.
    auto resolve = [](SYMBOL_ENTRY* s) {
        if ((s->flags & kSymRelocatable) == 0 || s->value == 0 ||
            (s->flags & kSymExternal) != 0)
            return;
        // The references are patched with the kind a link without relocation patches them
        // with: a public label's own, the code kind for every other.
        const std::uint8_t kind = s->kind;
        const bool publicLabel = kind == kKindCode || kind == kKindDataLabel;
        s->Resolve(publicLabel ? kind : static_cast<std::uint8_t>(kKindCode),
                   Asm_Ref_Head_Payload(s->value));
        s->kind = kind;
    };
    std::size_t steps = 0;
    for (SYMBOL_ENTRY* s = Asm_Symbol_At(g_LabelList); s != nullptr && ++steps < kSymbolHeapSize;
         s = Asm_Symbol_At(s->listLink))
        resolve(s);
    steps = 0;
    for (SYMBOL_ENTRY* p = Asm_Symbol_At(g_ProcList); p != nullptr && ++steps < kSymbolHeapSize;
         p = Asm_Symbol_At(Asm_Proc_Body(p).next)) {
        resolve(p);
        // A procedure's own labels hang off its body, not off the statement-label list.
        std::size_t labels = 0;
        for (SYMBOL_ENTRY* l = Asm_Symbol_At(Asm_Proc_Body(p).reserved0);
             l != nullptr && ++labels < kSymbolHeapSize; l = Asm_Symbol_At(l->listLink))
            resolve(l);
    }

    // The reference groups: a group's value, or for the group without one each word's own
    // address, both already placed.
    std::uint32_t ref = g_RelocationList;
    steps = 0;
    while (ref >= kSymbolHeapOffset && ref - kSymbolHeapOffset < kSymbolHeapSize &&
           ++steps < kSymbolHeapSize) {
        const std::uint8_t* block = g_SymbolHeap + (ref - kSymbolHeapOffset);
        RELOCATION_RECORD rec;
        std::memcpy(&rec, block + 4, sizeof rec);
        g_FixupValue = rec.value == kNoValue ? rec.ref.address : rec.value;
        g_FixupKind = kKindCode;
        if (g_OutputOk)
            rec.ref.Apply();
        std::memcpy(&ref, block, 4);
    }
    g_RelocationList = 0;
}

}  // namespace kvx::link

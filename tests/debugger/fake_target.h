// A debug target of the tests' own: a few data cells, a ROM map, the PC and the accumulator, and
// a record of what the session asked of it. A layer that reads through the interface sees these
// values; one that reached past it into the simulator would see the simulator's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "services/debug_target.h"

namespace kvxtest {

class FakeTarget : public kvx::DebugTarget {
public:
    std::map<int, std::uint8_t> cells;             // the data addresses the chip has
    std::map<std::uint32_t, std::uint16_t> rom;
    std::uint32_t pcValue = 0;
    std::uint8_t acc = 0;
    std::function<kvx::StopReason(kvx::RunMode)> onRun;   // what a run does; none: it stops
    std::atomic<int> runs{0};
    std::atomic<int> connects{0};
    std::atomic<int> resets{0};
    std::atomic<int> stopRequests{0};

    bool connect(const kvx::TargetConfig&) override
    {
        ++connects;
        return true;
    }
    void reset() override
    {
        ++resets;
        pcValue = 0;
    }
    kvx::DataByte readDataByte(int address) override
    {
        const auto it = cells.find(address);
        if (it == cells.end())
            return {};
        return {it->second, true};
    }
    bool writeDataByte(int address, std::uint8_t value) override
    {
        const auto it = cells.find(address);
        if (it == cells.end())
            return false;
        it->second = value;
        return true;
    }
    std::uint16_t readRomWord(std::uint32_t address) override
    {
        const auto it = rom.find(address);
        return it != rom.end() ? it->second : 0;
    }
    bool writeRomWord(std::uint32_t address, std::uint16_t word) override
    {
        rom[address] = word;
        return true;
    }
    std::uint32_t pc() override { return pcValue; }
    void setPc(std::uint32_t pc) override { pcValue = pc; }
    std::uint8_t accumulator() override { return acc; }
    void setAccumulator(std::uint8_t value) override { acc = value; }
    kvx::StopReason run(kvx::RunMode mode, kvx::StopTest) override
    {
        ++runs;
        last = onRun ? onRun(mode) : kvx::StopReason::Request;
        return last;
    }
    void requestStop() override { ++stopRequests; }
    kvx::TargetSnapshot snapshot() override
    {
        kvx::TargetSnapshot s;
        s.pc = pcValue;
        s.accumulator = acc;
        s.stopReason = last;
        s.cycles = static_cast<std::uint64_t>(runs.load());
        return s;
    }

private:
    kvx::StopReason last = kvx::StopReason::None;
};

}  // namespace kvxtest

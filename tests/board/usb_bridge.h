// The USB bridge of the test bench: the firmware side that executes the 64-byte packets on the
// same E.V.-board model (the printer-port stream on a port of its own, FPGA streams, block and
// cached reads, injected-word batches, the stop record, the RAM check, the firmware version),
// and the placing of the bridge library into a test program folder's "DLL" folder.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "board/ev_board.h"
#include "board/port_model.h"

namespace kvx::board {

class UsbBridge {
public:
    explicit UsbBridge(EvBoard& board);
    ~UsbBridge();
    UsbBridge(const UsbBridge&) = delete;
    UsbBridge& operator=(const UsbBridge&) = delete;

    // The library's entry points.
    int open(int device);
    void close(int device);
    int writeOut(int device, const unsigned char* buffer, int length);
    int readIn(int device, unsigned char* buffer, int length);

    // Copies the built bridge library into <programFolder>/DLL as "KVXUSB2PRT.so" and attaches
    // this bridge to it (the library is loaded once; a later load of the same file by the code
    // under test reaches the same bridge). False when it cannot be copied or loaded.
    bool placeLibrary(const std::string& programFolder);
    // The library as the build made it.
    static std::string builtLibrary();

    bool present = true;            // OpenDevice answers 1
    std::uint16_t firmware = 0x100;
    bool failWrites = false;
    bool failReads = false;
    std::vector<std::array<std::uint8_t, 64>> packets;   // every packet written, in order
    int framingErrors = 0;
    int opens = 0;

private:
    void execute(const std::uint8_t* p, int used);
    void streamOps(const std::uint8_t* p, int used);
    void answer(std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> ramCheck(const std::uint8_t* p);

    EvBoard& ev;
    PrinterPort line{0x378};
    std::deque<std::vector<std::uint8_t>> answers;
    void* library = nullptr;
};

}  // namespace kvx::board

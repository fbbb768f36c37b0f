// The USB bridge back end of the E.V.-board link: the bridge library "KVXUSB2PRT" loaded from the
// program's "DLL" folder, the port-access table that packs the printer-port byte sequence into
// 64-byte packets, and the packet kinds for bulk work (FPGA streams, block and cached data
// reads, injected-instruction batches, the line check, the firmware version).
#pragma once

#include <cstddef>
#include <cstdint>

extern int g_UsbInUse;     // the link runs through the bridge
extern int g_UsbLinkUp;    // transfers are allowed
extern int g_UsbDevice;    // the device index of every library call
extern int g_UsbRequiredFirmware;

// Loads the library once and asks whether a bridge is present (1); the message names the
// library when it is missing.
int Ice_Usb_Load_Library();
// 1 when a bridge is present: its back end is installed and the E.V. kind detected.
int Ice_Usb_Present();
void Ice_Usb_Install_Backend();
// Flushes the queued stream; new packets carry the kind.
void Ice_Usb_Set_Packet_Kind(int kind);
// One packet out, one answer in; 0 after Ice_Fail when the bridge refused.
int Ice_Usb_Write(const std::uint8_t* buffer, int length);
int Ice_Usb_Read(std::uint8_t* buffer, int length);
int Ice_Usb_Check_Firmware();
int Ice_Usb_Line_Check();
// Streams configuration bytes with packets of kind 1 (ICE FPGA) or 2 (E.V. FPGA) under the
// progress display; 1 when they went out.
int Ice_Usb_Program_Fpga(int kind, const std::uint8_t* bytes, std::size_t count,
                         const char* text);
// Reads length bytes (rounded up to 16) of the E.V. chip from start into values (one int per
// byte; below 0x8000 at values[start + i], from 0x8000 on at values[i]). 1 when read.
int Ice_Usb_Read_Block(std::uint32_t start, std::uint32_t length, int* values,
                       std::size_t valueCount);
// Runs the injected words (kind 12); with result set the byte written to 0xCE comes back.
int Ice_Usb_Spool(const std::uint16_t* words, int count, unsigned* result);
// Batches of injected words (kind 15): queue with Batch_Word, end with Batch_End; 1 when every
// packet ran.
void Ice_Usb_Batch_Word(std::uint16_t word);
int Ice_Usb_Batch_End();
// A data byte through the 14-byte read cache (kind 18); false when the read failed.
bool Ice_Usb_Read_Data_Cached(std::uint32_t address, std::uint8_t& value);
void Ice_Usb_Clear_Cache();
void Ice_Usb_Forget_Cached(std::uint32_t address);

namespace kvx {
void resetUsbLink();
}

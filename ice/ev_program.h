// The E.V. board's program RAM: the RAM test, the download window, single-word writes with
// read-back, the initial download with its verification and single-word repair, and the reset
// of the E.V. chip.
#pragma once

#include <cstdint>

// The board RAM the last RAM test found, in bytes.
extern std::uint32_t g_BoardRamBytes;
// The program of the last download is in the board's program RAM (cleared by every ICE FPGA
// configuration, so that the next connect downloads again).
extern int g_IceProgramLoaded;

void Ice_Ev_Write_Rom_Word(std::uint32_t address, std::uint32_t word);
int Ice_Ram_Diagnostics(int ramClass);
int Ice_Download_Window(std::uint32_t* size, std::uint32_t romSize);
// Verifies count words from word address 0 against the image, repairing single words; 1 when
// every word (the last included) reads back as the image holds it.
int Ice_Write_Verify_Block(std::uint32_t count);
int Ice_Ev_Download_Image(const std::uint16_t* image, std::uint32_t start, std::uint32_t count);
// The initial download: 1 when the program is in the ICE (verified when ICE_Load asks).
int Ice_Ev_Initial();
int Ice_Ev_Reset();
// The Download command's two forms: an image file from a byte offset on (not verified), and the
// image in memory after a question. Both end the session with their message; a failed download
// answers 0, never success.
int Ice_Ev_Download_File(const char* path, long offset);
int Ice_Ev_Download_Buffer();
void Ice_Ev_End_Download();

namespace kvx {
void resetEvProgram();
}

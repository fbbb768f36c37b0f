// The main frame's tool commands: the image report, the two writer programs and the mask-ROM
// description file.
#pragma once

namespace kvx {

class CMainFrame;

// Binds Report, Vesk Writer, Kolva Writer, Download and the .SIL command with their update rules.
void bindToolCommands(CMainFrame& frame);

// The Download command: asks for a .KVX image, reads its header and downloads it into the
// emulator past the header; "Can't connect to ICE !!" when no emulator takes it.
void downloadCommand();

// The name of the mass-production writer program beside the executable.
inline constexpr const char* kMassProductionWriter = "Kolva_WtV109";

// Starts the mass-production writer; a writer that is missing or does not start is not
// reported. True when it was started.
bool startMassProductionWriter();

}  // namespace kvx

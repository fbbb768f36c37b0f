// The settings files KVXASM.INI and KVXASM.IN2 as the IDE keeps them: the start-up loader with
// every key's rule and write-back, the option commands that change them, and what is written at
// exit. The engines' share of the keys is in shell/settings_load.h.
#pragma once

#include <string>

// [INI] of KVXASM.INI besides the engines' keys.
extern int g_SilWidth;         // SIL: data width of the .SIL file (6, 8, 12, 16); 0 disables it
extern int g_BackupSetting;    // BACKUP: modified sources are copied into "BACKUP" before a build

// The start-up loader: forgets any project, reads every key of both files by its rule (writing
// back defaults and replacements), restores the last project, the version check with the
// welcome dialog, protects the chip descriptions and loads the chip database, whose result it
// returns (0: the program must end).
int Ide_Load_Settings();

// At exit (not in batch mode): [INI] Project of KVXASM.INI (the open project's file, else
// empty), then the per-project settings.
void Ide_Write_Exit_Settings();

namespace kvx {

// The option commands of the main frame that write settings: 32943, 32944 (ICE_VERSION),
// 32945-32947 (RD_SWBRK), 32953-32955 (EV_POWER), 32984, 32985 (OPTIMIZATION), 32934 (the E.V.
// clock dialog), 32980 (Add Print Port). False for any other id.
bool runOptionCommand(int commandId);
// The check mark of an option command's item: 1 when its value is the current one, 0 when not,
// -1 for a command without a mark (32934, 32980) or an unknown id.
int optionCommandChecked(int commandId);


// Restores the globals of this file (tests).
void resetSettings();

}  // namespace kvx

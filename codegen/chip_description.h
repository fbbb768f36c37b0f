// Chip description files: the .ASSEMBLY header directive.
#pragma once

// .ASSEMBLY: reads one header key per line.
void Chip_Assembly_Directive();

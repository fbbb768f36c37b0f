// Final passes: the routines the build calls after the assembly pass (the output pass of an
// ordinary build and the code-option pass of a project's first module).
#pragma once

// The pass-2 routine of an ordinary build; the path is the target's and is not used.
void Gen_Output_Pass(const char* path);

// The code-option pass: the pass-2 routine of a project's first module, and a step of
// Gen_Output_Pass.
void Gen_Code_Option_Pass(const char* path);

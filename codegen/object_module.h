// Object modules: the ".LIB" file of a project module.
#pragma once

#include <string_view>

// Writes the object module of the library-mode build just finished under the ".LIB" path.
void Link_Write_Library(std::string_view path);

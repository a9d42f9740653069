// Module and executable folders: the stand-in for GetModuleFileName.
#pragma once

#include <string>

namespace win {

// Full path of the running program ("" when the system does not tell).
std::string ExecutablePath();
// Its folder with a trailing "/" ("" when unknown).
std::string ExecutableFolder();
// Full path of the program or shared library that contains `address` ("" when unknown).
std::string ModulePathOf(const void* address);
// Its folder with a trailing "/".
std::string ModuleFolderOf(const void* address);

} // namespace win

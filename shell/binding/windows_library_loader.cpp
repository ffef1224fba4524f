// The loader over the platform's own: the table's library names are its
// files' names.
#include <windows.h>

#include <array>

#include "shell/binding/executable_folder.h"
#include "shell/binding/library_loader.h"

namespace vt {

namespace {

// Both entries with no library of their own live here.
constexpr std::array<const char*, 1> STANDARD_LIBRARIES = {"Kernel32.dll"};

}  // namespace

std::string library_file_name(std::string_view library) { return std::string(library); }

void* load_platform_library(std::string_view library) {
    const std::string file(library);
    const std::string beside_executable = executable_folder() + file;
    if (HMODULE handle = ::LoadLibraryA(beside_executable.c_str())) return handle;
    return ::LoadLibraryA(file.c_str());
}

void* find_library_function(void* library, const char* function) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), function));
}

void release_platform_library(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

std::span<const char* const> standard_libraries() { return STANDARD_LIBRARIES; }

}  // namespace vt

// The loader over dlopen: the platform's library names mapped to the stand-in
// libraries' files.
#include <dlfcn.h>

#include <array>
#include <cctype>

#include "shell/binding/executable_folder.h"
#include "shell/binding/library_loader.h"

namespace vt {

namespace {

// Our process stand-in first, then the C library.
constexpr std::array<const char*, 2> STANDARD_LIBRARIES = {"kernel32.dll", "libc.so.6"};

}  // namespace

std::string library_file_name(std::string_view library) {
    // "wininet.dll" -> "libwininet.so"; names that are already files stay.
    // The platform's library names ignore case, so "Kernel32.DLL" is the same.
    constexpr std::string_view SUFFIX = ".dll";
    std::string lower(library);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() <= SUFFIX.size() || !lower.ends_with(SUFFIX)) return std::string(library);
    lower.resize(lower.size() - SUFFIX.size());
    return "lib" + lower + ".so";
}

void* load_platform_library(std::string_view library) {
    const std::string file = library_file_name(library);
    const std::string beside_executable = executable_folder() + file;
    if (void* handle = ::dlopen(beside_executable.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_library_function(void* library, const char* function) { return ::dlsym(library, function); }

void release_platform_library(void* library) { ::dlclose(library); }

std::span<const char* const> standard_libraries() { return STANDARD_LIBRARIES; }

}  // namespace vt

// What the binding needs from the platform's loader: libraries opened by the
// names the table gives, functions looked up in them by name. One file per
// platform implements it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vt {

// The file a library of the table is looked for as. Where the platform's
// names are not its files' names ("wininet.dll" is "libwininet.so" here),
// this is where one becomes the other.
std::string library_file_name(std::string_view library);

// Loads a library by its table name: first from the folder that holds the
// executable, then by the system's normal search. Null when neither has it.
void* load_platform_library(std::string_view library);

// The named function of a loaded library, or null.
void* find_library_function(void* library, const char* function);

// Gives back one reference taken by load_platform_library.
void release_platform_library(void* library);

// Where an entry of the table with no library of its own is looked for, in
// this order.
std::span<const char* const> standard_libraries();

}  // namespace vt

/*
 * Binds each function of the table on its first use. platform_function_address looks the entry up,
 * either in its named library or, when the library name is empty, in each of standard_libraries in
 * turn. It then caches the address in the entry, so later calls cost one acquire load. When the
 * function is found nowhere, the program ends through fatal_error with a message naming the
 * function and its library.
 */
#include "shell/binding/platform_functions.h"

#include <string>

#include "core/fatal_error.h"
#include "shell/binding/library_loader.h"

namespace vt {

PlatformFunction PLATFORM_FUNCTIONS[PLATFORM_FUNCTION_COUNT] = {
    {"wininet.dll", "InternetOpenA"},
    {"wininet.dll", "InternetCloseHandle"},
    {"wininet.dll", "InternetConnectA"},
    {"wininet.dll", "HttpOpenRequestA"},
    {"wininet.dll", "HttpSendRequestA"},
    {"wininet.dll", "HttpSendRequestA"},
    {"wininet.dll", "InternetReadFile"},
    {"wininet.dll", "HttpQueryInfoA"},
    {"", "OpenProcess"},
    {"", "TerminateProcess"},
    {"kernel32.dll", "GetCurrentProcessId"},
};

namespace {

struct Found {
    void* address = nullptr;
    void* library = nullptr;
};

Found look_up_in(const char* library_name, const char* function) {
    void* library = load_platform_library(library_name);
    if (library == nullptr) return {};
    // The reference is kept only when the function is found; a library without it is released at
    // once before the next one is tried.
    if (void* address = find_library_function(library, function)) return {address, library};
    release_platform_library(library);
    return {};
}

Found look_up(const PlatformFunction& entry) {
    // A named library is searched alone, with no fallback to the standard ones.
    if (entry.library[0] != '\0') return look_up_in(entry.library, entry.function);
    for (const char* library_name : standard_libraries()) {
        const Found found = look_up_in(library_name, entry.function);
        if (found.address != nullptr) return found;
    }
    return {};
}

[[noreturn]] void binding_failed(const PlatformFunction& entry) {
    std::string description = "The function ";
    description += entry.function;
    description += " could not be found";
    if (entry.library[0] != '\0') {
        description += " in the library ";
        description += entry.library;
        // Named once where the file is the library's own name.
        const std::string file = library_file_name(entry.library);
        if (file != entry.library) description += " (" + file + ")";
    }
    description += ".";
    fatal_error(description);
}

}  // namespace

void* platform_function_address(int index) {
    PlatformFunction& entry = PLATFORM_FUNCTIONS[index];
    if (void* bound = entry.address.load(std::memory_order_acquire)) return bound;

    const Found found = look_up(entry);
    if (found.address == nullptr) binding_failed(entry);
    // Two threads may bind at once: the first stored address wins and both
    // call it. The loser's reference is to a library the winner keeps loaded
    // (the loader counts references), so giving it back unloads nothing.
    void* expected = nullptr;
    if (entry.address.compare_exchange_strong(expected, found.address, std::memory_order_acq_rel)) {
        entry.library_handle.store(found.library, std::memory_order_release);
        return found.address;
    }
    release_platform_library(found.library);
    // After the failed exchange, expected holds the winner's address, which is returned in place
    // of this thread's own.
    return expected;
}

}  // namespace vt

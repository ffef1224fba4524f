#include <windows.h>

#include <string>

#include "shell/binding/executable_folder.h"

namespace vt {

std::string executable_folder() {
    // The module's path may be longer than MAX_PATH; the platform cuts it to
    // the buffer and says so only by filling the buffer.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace vt

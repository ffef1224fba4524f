/*
 * Reads the /proc/self/exe link to find the running executable and keeps its path up to and
 * including the last '/'; the result is empty when the link cannot be read.
 */
#include "shell/binding/executable_folder.h"

#include <unistd.h>

#include <climits>

namespace vt {

std::string executable_folder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string executable(path, static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/') + 1);
}

}  // namespace vt

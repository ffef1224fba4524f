/*
 * Turns a run-time error into a message, shows it through the box given to install_error_box, or
 * on standard error when none is installed or it declines, then ends the process through
 * fatal_exit. The box sits in an atomic with release and acquire ordering, so one thread may
 * install it while another fails.
 */
#include "core/fatal_error.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "core/fatal_exit.h"

namespace vt {

namespace {

constexpr const char* ERROR_CAPTION = "Error";
constexpr const char* ERROR_HEADLINE = "A run-time error occurred.";

std::atomic<ErrorBoxFunction> installed_error_box{nullptr};

[[noreturn]] void show_and_end(const std::string& message) {
    const ErrorBoxFunction show = installed_error_box.load(std::memory_order_acquire);
    // A box that returns false has not shown the message, so the same text goes to standard error.
    if (show == nullptr || !show(ERROR_CAPTION, message.c_str())) {
        const std::string text = std::string(ERROR_CAPTION) + ": " + message + "\n";
        // write(2) rather than stdio: nothing buffered of the program may be
        // flushed on the way out.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
            // A failed or empty write stops the loop instead of spinning; the process ends either
            // way.
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
    }
    fatal_exit();
}

}  // namespace

void install_error_box(ErrorBoxFunction show) noexcept { installed_error_box.store(show, std::memory_order_release); }

std::string_view runtime_error_description(std::int32_t code) noexcept {
    switch (code) {
        case 1: return "An array index is above the array's defined range.";
        case 4: return "An array index is below 1.";
        default: return "An unexpected run-time fault.";
    }
}

// Code 4 gives three lines: the headline, "Error code: 4", then "An array index is below 1.".
void fatal_runtime_error(std::int32_t code) {
    show_and_end(std::string(ERROR_HEADLINE) + "\nError code: " + std::to_string(code) + "\n" +
                 std::string(runtime_error_description(code)));
}

void fatal_error(std::string_view description) {
    show_and_end(std::string(ERROR_HEADLINE) + "\n" + std::string(description));
}

}  // namespace vt

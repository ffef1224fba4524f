// The service's command line: every option, its default and its check.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "service/picture_server.h"

namespace vt {

struct ServiceOptions {
    std::string host;
    int port = 0;
    bool listen_given = false;  // --listen on the command line, not the default
    std::filesystem::path pictures;
    ServerLimits limits;
    unsigned threads = 1;
    std::chrono::seconds exit_when_idle{0};  // 0: never
};

// What the command line asks for: to serve, to print a text (--help,
// --version) and end with status 0, or a mistake to report with status 2.
struct PrintAndExit {
    std::string text;
};
struct UsageError {
    std::string message;
};
using ParsedCommandLine = std::variant<ServiceOptions, PrintAndExit, UsageError>;

// `defaults`: the listening address, the pictures folder and the thread
// count that apply when their options are not given.
ParsedCommandLine parse_command_line(int argc, const char* const* argv, const ServiceOptions& defaults);

std::string help_text(const ServiceOptions& defaults);

// HOST:PORT, or [IPv6]:PORT, into `options`' host and port; false, with
// `options` unchanged, for anything else.
bool parse_listen(std::string_view text, ServiceOptions& options);
// The reverse: HOST:PORT, with an IPv6 address in brackets.
std::string listen_text(const std::string& host, int port);

}  // namespace vt

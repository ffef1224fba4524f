/*
 * Turns the service's command line into a ServiceOptions, a text to print, or a usage error. It
 * starts from the caller's defaults and overwrites one field for each option it recognizes.
 * Arguments are read in order, so a repeated option replaces the earlier one. --help and --version
 * end the scan where they are met, whatever follows them. Every number goes through parse_number
 * with a bound set here, so the check and the error text share one range. parse_listen and
 * listen_text are each other's reverse, including the brackets around an IPv6 host.
 */
#include "service/service_options.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "resources/proxy_target.h"

namespace vt {

namespace {

// A value above its cap is refused, not clamped.
constexpr long long MAX_DELAY_MS = 600'000;
constexpr long long MAX_HEAD_TIME_LIMIT_S = 3600;
constexpr long long MAX_CONNECTIONS = 1'000'000;
constexpr long long MAX_THREADS = 256;
// A week: a service meant to wait longer may as well not end.
constexpr long long MAX_IDLE_S = 7LL * 24 * 3600;

// Accepts only when the whole text is one decimal integer within low and high. from_chars takes no
// leading '+' or space, trailing characters fail the end check, and overflow past long long is an
// error. For example, "12x" stops at 'x' and fails.
std::optional<long long> parse_number(std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::string range_text(long long low, long long high) {
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

}  // namespace

bool parse_listen(std::string_view text, ServiceOptions& options) {
    // The last colon splits the host from the port, so an IPv6 address keeps its own colons:
    // "[::1]:8036" gives the host "[::1]" and the port 8036.
    const auto colon = text.rfind(':');
    // ":80" has no host and is refused; "host:" leaves an empty port, which parse_number fails.
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto port = parse_number(text.substr(colon + 1), 0, 65535);
    if (!port) return false;
    std::string_view host = text.substr(0, colon);
    // [::1]:8036 names an IPv6 address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // `options` changes only after the port has parsed, so a false return leaves it untouched.
    options.host = std::string(host);
    options.port = static_cast<int>(*port);
    return true;
}

std::string listen_text(const std::string& host, int port) {
    // A colon in the host can only come from an IPv6 address, and the brackets keep it apart from
    // the port's colon.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Each default shown is the value the parse starts from; the head time limit's count is divided by
// 1000 to show seconds.
std::string help_text(const ServiceOptions& defaults) {
    const auto& limits = defaults.limits;
    return "usage: picture-service [OPTION]...\n"
           "Serves the program's picture requests from a folder of pictures; never fetches anything.\n"
           "\n"
           "  --listen HOST:PORT        where to listen when the service manager passes no socket;\n"
           "                            port 0 picks a free one (default " +
           listen_text(defaults.host, defaults.port) +
           ")\n"
           "  --pictures DIR            the pictures to serve, read once at start (default " +
           defaults.pictures.string() +
           ")\n"
           "  --head-time-limit SECONDS a request head must arrive whole within this (default " +
           std::to_string(limits.head_time_limit.count() / 1000) +
           ")\n"
           "  --max-connections N       open connections at most; more are refused (default " +
           std::to_string(limits.max_connections) +
           ")\n"
           "  --max-connections-per-address N\n"
           "                            open connections from one client address at most (default " +
           std::to_string(limits.max_connections_per_address) +
           ")\n"
           "  --threads N               threads serving connections (default " +
           std::to_string(defaults.threads) +
           ", the processors)\n"
           "  --delay-ms N              holds every answer back, for tests of slow networks (default " +
           std::to_string(limits.answer_delay.count()) +
           ")\n"
           "  --exit-when-idle SECONDS  ends with status 0 once no connection has been open for this long\n"
           "                            (default " +
           std::to_string(defaults.exit_when_idle.count()) +
           ", never)\n"
           "  --help                    prints this help and ends\n"
           "  --version                 prints the version and ends\n"
           "\n"
           "Answers GET and HEAD of " +
           std::string(PROXY_TARGET_START) +
           "LINE for the lines of the built-in list,\n"
           "/healthz and /metrics (Prometheus text). Logs one line per request on standard output.\n"
           "Listens on the sockets that a service manager passes (LISTEN_FDS), else by itself.\n"
           "Exit status: 0 after SIGINT or SIGTERM or once idle, 1 if it cannot start, 2 for a wrong\n"
           "command line.\n";
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv, const ServiceOptions& defaults) {
    ServiceOptions options = defaults;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") return PrintAndExit{help_text(defaults)};
        if (option == "--version") return PrintAndExit{std::string("picture-service ") + VT_SERVICE_VERSION + "\n"};
        // A value is looked for only after the option is known, so an unknown option is reported
        // as unknown, never as lacking a value.
        const bool takes_value = option == "--listen" || option == "--pictures" || option == "--head-time-limit" ||
                                 option == "--max-connections" || option == "--max-connections-per-address" ||
                                 option == "--threads" || option == "--delay-ms" || option == "--exit-when-idle";
        if (!takes_value) return UsageError{"unknown option " + std::string(option)};
        // A value-taking option given as the last argument has nothing to read.
        if (i + 1 >= argc) return UsageError{std::string(option) + " needs a value"};
        // Advancing i here makes the loop skip the value, so a value such as "--help" is taken as
        // a value, not as an option.
        const std::string_view value = argv[++i];
        const auto number = [&](long long low, long long high) -> std::optional<long long> {
            return parse_number(value, low, high);
        };
        const auto bad_value = [&](const std::string& wanted) {
            return UsageError{"bad value for " + std::string(option) + ": '" + std::string(value) + "' (wanted " +
                              wanted + ")"};
        };
        if (option == "--listen") {
            if (!parse_listen(value, options)) return bad_value("HOST:PORT with a port from 0 to 65535");
            options.listen_given = true;
        } else if (option == "--pictures") {
            // Only emptiness is checked here; whether the folder exists is not.
            if (value.empty()) return bad_value("a folder");
            options.pictures = std::string(value);
        } else if (option == "--head-time-limit") {
            const auto seconds = number(1, MAX_HEAD_TIME_LIMIT_S);
            if (!seconds) return bad_value(range_text(1, MAX_HEAD_TIME_LIMIT_S));
            options.limits.head_time_limit = std::chrono::seconds(*seconds);
        } else if (option == "--max-connections") {
            const auto count = number(1, MAX_CONNECTIONS);
            if (!count) return bad_value(range_text(1, MAX_CONNECTIONS));
            // The lower bound is 1, so a cap of zero cannot be given.
            options.limits.max_connections = static_cast<std::size_t>(*count);
        } else if (option == "--max-connections-per-address") {
            const auto count = number(1, MAX_CONNECTIONS);
            if (!count) return bad_value(range_text(1, MAX_CONNECTIONS));
            options.limits.max_connections_per_address = static_cast<std::size_t>(*count);
        } else if (option == "--threads") {
            const auto count = number(1, MAX_THREADS);
            if (!count) return bad_value(range_text(1, MAX_THREADS));
            options.threads = static_cast<unsigned>(*count);
        } else if (option == "--exit-when-idle") {
            // Unlike the other durations, 0 is accepted here.
            const auto seconds = number(0, MAX_IDLE_S);
            if (!seconds) return bad_value(range_text(0, MAX_IDLE_S));
            options.exit_when_idle = std::chrono::seconds(*seconds);
        } else {
            const auto delay = number(0, MAX_DELAY_MS);
            if (!delay) return bad_value(range_text(0, MAX_DELAY_MS));
            options.limits.answer_delay = std::chrono::milliseconds(*delay);
        }
    }
    // Every given option has passed its check; the result is the defaults with each option
    // applied, the last of any repeat winning.
    return options;
}

}  // namespace vt

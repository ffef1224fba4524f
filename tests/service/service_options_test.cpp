/*
 * Tests parse_command_line, which takes argc/argv and a set of defaults and returns a variant:
 * ServiceOptions to run with, UsageError with a message, or PrintAndExit with text to show. The
 * defaults given here supply host, port, folder and thread count. The other values checked come
 * from the parser or from ServiceOptions itself, and the help text shows the given defaults rather
 * than anything parsed.
 */
#include "service/service_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

// Both the parsed values and the "(default ...)" parts of the help text come from these four
// fields.
ServiceOptions defaults() {
    ServiceOptions options;
    options.host = "127.0.0.1";
    options.port = 8036;
    options.pictures = "/srv/samples";
    options.threads = 2;
    return options;
}

// The program name is put in front as argv[0], so the parser sees its arguments exactly as main
// would.
ParsedCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "picture-service");
    return parse_command_line(static_cast<int>(args.size()), args.data(), defaults());
}

TEST(ServiceOptions, DefaultsAndEveryOption) {
    const auto none = parse({});
    ASSERT_TRUE(std::holds_alternative<ServiceOptions>(none));
    const auto& plain = std::get<ServiceOptions>(none);
    EXPECT_EQ(plain.host, "127.0.0.1");
    EXPECT_EQ(plain.port, 8036);
    // Given no --listen, listen_given stays false even though host and port are filled from the
    // defaults.
    EXPECT_FALSE(plain.listen_given);
    // None of these four values are set in defaults(), so they come from ServiceOptions or the
    // parser.
    EXPECT_EQ(plain.exit_when_idle, std::chrono::seconds(0));
    EXPECT_EQ(plain.limits.head_time_limit, std::chrono::seconds(10));
    EXPECT_EQ(plain.limits.max_connections, 4096u);
    EXPECT_EQ(plain.limits.max_connections_per_address, 256u);

    // "[::1]:0" loses its brackets, giving host "::1" and port 0.
    const auto all =
        parse({"--listen", "[::1]:0", "--pictures", "/tmp/p", "--head-time-limit", "3", "--max-connections", "10",
               "--max-connections-per-address", "2", "--threads", "4", "--delay-ms", "250", "--exit-when-idle", "600"});
    ASSERT_TRUE(std::holds_alternative<ServiceOptions>(all));
    const auto& given = std::get<ServiceOptions>(all);
    EXPECT_EQ(given.host, "::1");
    EXPECT_EQ(given.port, 0);
    EXPECT_TRUE(given.listen_given);
    EXPECT_EQ(given.pictures, "/tmp/p");
    EXPECT_EQ(given.limits.head_time_limit, std::chrono::seconds(3));
    EXPECT_EQ(given.limits.max_connections, 10u);
    EXPECT_EQ(given.limits.max_connections_per_address, 2u);
    EXPECT_EQ(given.threads, 4u);
    EXPECT_EQ(given.limits.answer_delay, std::chrono::milliseconds(250));
    EXPECT_EQ(given.exit_when_idle, std::chrono::seconds(600));
}

TEST(ServiceOptions, MistakesAreNamed) {
    // "8036" lacks a host, ":80" has an empty one, and 65536 is one past the largest port. Zero
    // seconds, a negative count, trailing junk, an empty value and a number too large for any
    // integer type are each refused. 604801 seconds is just over seven days and is refused,
    // although 600 is accepted above.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"extra"}, "unknown option extra"},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "8036"}, "bad value for --listen"},
        {{"--listen", "host:65536"}, "bad value for --listen"},
        {{"--listen", ":80"}, "bad value for --listen"},
        {{"--head-time-limit", "0"}, "bad value for --head-time-limit"},
        {{"--max-connections", "-1"}, "bad value for --max-connections"},
        {{"--max-connections-per-address", "1x"}, "bad value for --max-connections-per-address"},
        {{"--threads", ""}, "bad value for --threads"},
        {{"--delay-ms", "99999999999999999999"}, "bad value for --delay-ms"},
        {{"--pictures", ""}, "bad value for --pictures"},
        {{"--exit-when-idle", "-1"}, "bad value for --exit-when-idle"},
        {{"--exit-when-idle", "604801"}, "bad value for --exit-when-idle"},
    };
    for (const auto& [args, message] : cases) {
        const auto parsed = parse(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << message;
        // Only the start of the message is fixed, so the parser may add more detail after it.
        EXPECT_TRUE(std::get<UsageError>(parsed).message.starts_with(message)) << std::get<UsageError>(parsed).message;
    }
}

TEST(ServiceOptions, HelpListsEveryOptionWithItsDefault) {
    const auto parsed = parse({"--listen", "127.0.0.1:1", "--help"});
    ASSERT_TRUE(std::holds_alternative<PrintAndExit>(parsed));
    const std::string& help = std::get<PrintAndExit>(parsed).text;
    // The threads default is matched without its closing parenthesis, so more text may follow the
    // number.
    for (const char* shown :
         {"--listen HOST:PORT", "(default 127.0.0.1:8036)", "--pictures DIR", "(default /srv/samples)",
          "--head-time-limit SECONDS", "(default 10)", "--max-connections N", "(default 4096)",
          "--max-connections-per-address N", "(default 256)", "--threads N", "(default 2", "--delay-ms N",
          "(default 0)", "--exit-when-idle SECONDS", "(default 0, never)", "--help", "--version"}) {
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
    }
    const auto version = parse({"--version"});
    ASSERT_TRUE(std::holds_alternative<PrintAndExit>(version));
    EXPECT_TRUE(std::get<PrintAndExit>(version).text.starts_with("picture-service "))
        << std::get<PrintAndExit>(version).text;
}

}  // namespace
}  // namespace vt

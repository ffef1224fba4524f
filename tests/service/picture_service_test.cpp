// The picture service over the network: as the program meets it, as a
// cache meets it, and under clients that hold connections or trickle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/text_operations.h"
#include "http/http_request.h"
#include "service/picture_catalogue.h"
#include "shell/picbox/picture_decoder.h"
#include "tests/service/service_process.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::fetch;
using test::LoopbackClient;
using test::RunningService;
using Clock = std::chrono::steady_clock;

const std::string FIRST_LINE = builtin_picture_addresses().front();
const std::string PICTURE_TARGET = "/net/a/36/link?appid=36&url=" + FIRST_LINE;

std::string get_request(const std::string& target, const std::string& extra_headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
}

template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(PictureService, AnswersEveryListedAddressWithAPictureAndNothingElse) {
    RunningService service({"--pictures", test::sample_pictures()});
    ASSERT_GT(service.port(), 0);
    const std::string prefix = "http://127.0.0.1:" + std::to_string(service.port()) + "/net/a/36/link?appid=36&url=";
    const auto lines = builtin_picture_addresses();
    ASSERT_EQ(lines.size(), 423u);
    for (const auto& line : lines) {
        const Bytes body = http_request(concat_text(prefix, line));
        ASSERT_NE(recognise_picture(body.span()), PictureFormat::none) << line;
    }
    Text headers;
    const Bytes refused = http_request(concat_text(prefix, "https://not-listed.example.com/0123456789abcdef"),
                                       {.returned_headers = &headers});
    EXPECT_TRUE(std::string(headers.view()).starts_with("HTTP/1.1 404")) << headers.view();
    EXPECT_EQ(recognise_picture(refused.span()), PictureFormat::none);
}

// One kept-alive connection: a picture with its type, length, tag and
// caching; the tag again gives 304 without a body; HEAD gives the head of
// the GET; the health check and the counters.
TEST(PictureService, SpeaksHttpAsACacheExpects) {
    RunningService service({"--pictures", test::sample_pictures()});
    LoopbackClient client("127.0.0.1", service.port());
    ASSERT_TRUE(client.send(get_request(PICTURE_TARGET)));
    const auto picture = client.read_reply();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_TRUE(picture->header("Content-Type").starts_with("image/")) << picture->head;
    EXPECT_EQ(picture->header("Content-Length"), std::to_string(picture->body.size()));
    EXPECT_EQ(picture->header("Cache-Control"), "public, max-age=86400");
    const std::string etag = picture->header("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_NE(
        recognise_picture(std::span(reinterpret_cast<const std::uint8_t*>(picture->body.data()), picture->body.size())),
        PictureFormat::none);

    ASSERT_TRUE(client.send(get_request(PICTURE_TARGET, "If-None-Match: " + etag + "\r\n")));
    const auto not_modified = client.read_reply();
    ASSERT_TRUE(not_modified) << "the connection stays open for the next request";
    EXPECT_EQ(not_modified->status, 304);
    EXPECT_EQ(not_modified->header("ETag"), etag);

    ASSERT_TRUE(client.send("HEAD " + PICTURE_TARGET + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const auto head = client.read_reply(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Length"), picture->header("Content-Length"));
    EXPECT_EQ(head->header("ETag"), etag);

    ASSERT_TRUE(client.send(get_request("/healthz")));
    const auto health = client.read_reply();
    ASSERT_TRUE(health) << "no body bytes of the HEAD came after its head";
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");

    ASSERT_TRUE(client.send(get_request("/metrics")));
    const auto counters = client.read_reply();
    ASSERT_TRUE(counters);
    for (const std::string& line :
         {std::string("picture_service_requests_total{outcome=\"served\"} 3\n"),
          std::string("picture_service_requests_total{outcome=\"not_modified\"} 1\n"),
          "picture_service_sent_bytes_total " + std::to_string(picture->body.size() + health->body.size()) + "\n",
          std::string("picture_service_open_connections 1\n")}) {
        EXPECT_NE(counters->body.find(line), std::string::npos) << line << counters->body;
    }
    for (const char* outcome : {"\" 200 ", " served ", " not_modified "})
        EXPECT_TRUE(wait_until([&] { return service.output().find(outcome) != std::string::npos; }, 3s))
            << outcome << "\n"
            << service.output();
}

// Held and half-sent connections from other addresses cost the service a
// socket each, not a worker: a normal request is still answered promptly.
TEST(PictureService, ThousandIdleClientsDoNotHoldUpANormalRequest) {
    constexpr int IDLE_CLIENTS = 1000;
    constexpr int IDLE_PER_ADDRESS = 100;  // below the per-address cap
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < IDLE_CLIENTS + 100) GTEST_SKIP() << "too few file descriptors allowed";
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    // The idle ones are held far longer than a reply is waited for: a service
    // that could serve only once they went would not answer at all.
    RunningService service({"--pictures", test::sample_pictures(), "--head-time-limit", "60"});
    std::vector<LoopbackClient> idle;
    for (int i = 0; i < IDLE_CLIENTS; ++i) {
        idle.emplace_back("127.0.0." + std::to_string(2 + i / IDLE_PER_ADDRESS), service.port());
        ASSERT_TRUE(idle.back().connected()) << i;
        ASSERT_TRUE(idle.back().send("GET /net/a/36/link?appid=36&url=https://")) << i;
    }
    // Each one accepted and waiting, not just queued in the kernel.
    ASSERT_TRUE(wait_until([&] { return test::open_connections(service.port()) > IDLE_CLIENTS; }, 20s));

    const auto reply = fetch(service.port(), "GET", PICTURE_TARGET);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    int closed = 0;
    for (LoopbackClient& client : idle) closed += client.closed_within(0ms) ? 1 : 0;
    EXPECT_EQ(closed, 0) << "served while every idle client was still held";
}

// A head trickled a byte at a time is ended by its time limit, counted from
// its start, not by the bytes that keep coming: the connection is still open
// after the third byte, once another connection has been served meanwhile,
// and closed before the head's last byte. The limit is long enough that a
// loaded machine cannot reach it before the third byte.
TEST(PictureService, ATrickledHeadEndsAtItsTimeLimit) {
    RunningService service({"--pictures", test::sample_pictures(), "--head-time-limit", "3"});
    LoopbackClient slow("127.0.0.2", service.port());
    const std::string head = get_request(PICTURE_TARGET);
    constexpr std::size_t SERVED_MEANWHILE_AFTER = 3;
    std::size_t sent = 0;
    bool closed = false;
    for (; sent < head.size() && !closed; ++sent) {
        closed = !slow.send(head.substr(sent, 1)) || slow.closed_within(100ms);
        if (sent + 1 == SERVED_MEANWHILE_AFTER) {
            ASSERT_FALSE(closed) << "closed after " << SERVED_MEANWHILE_AFTER << " bytes";
            const auto reply = fetch(service.port(), "GET", "/healthz");
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 200);
            ASSERT_FALSE(slow.closed_within(0ms)) << "closed while another connection was served";
        }
    }
    EXPECT_TRUE(closed) << "the whole head of " << head.size() << " bytes was trickled in";
    EXPECT_GT(sent, SERVED_MEANWHILE_AFTER);
    ASSERT_TRUE(wait_until([&] { return service.output().find(" timed_out ") != std::string::npos; }, 3s))
        << service.output();
}

// Past the per-address cap, and past the overall one, a connection is
// answered 503 and closed at once; the others are served; a closed one frees its place.
TEST(PictureService, TheCapsRefuseConnectionsPastThem) {
    RunningService service(
        {"--pictures", test::sample_pictures(), "--max-connections", "6", "--max-connections-per-address", "3"});
    const int port = service.port();
    std::vector<LoopbackClient> held;
    for (int i = 0; i < 3; ++i) held.emplace_back("127.0.0.2", port);
    LoopbackClient fourth("127.0.0.2", port);
    const auto refusal = fourth.read_reply();
    ASSERT_TRUE(refusal) << "past the per-address cap, a connection is answered before it is closed";
    EXPECT_EQ(refusal->status, 503) << refusal->head;
    EXPECT_TRUE(fourth.closed_within(5s)) << "past the per-address cap";
    const auto served = fetch(port, "GET", "/healthz");
    ASSERT_TRUE(served) << "another address is served meanwhile";
    EXPECT_EQ(served->status, 200);

    // Three more fill the service, each seen admitted by an answer on its
    // kept-alive connection (one may come while the service still counts a
    // connection just closed, and is tried again).
    for (const char* from : {"127.0.0.3", "127.0.0.3", "127.0.0.4"}) {
        ASSERT_TRUE(wait_until(
            [&] {
                LoopbackClient client(from, port);
                if (!client.send(get_request("/healthz"))) return false;
                const auto reply = client.read_reply();
                if (!reply || reply->status != 200) return false;
                held.push_back(std::move(client));
                return true;
            },
            5s))
            << from;
    }
    LoopbackClient seventh("127.0.0.5", port);
    const auto overall_refusal = seventh.read_reply();
    ASSERT_TRUE(overall_refusal) << "past the overall cap, a connection is answered before it is closed";
    EXPECT_EQ(overall_refusal->status, 503) << overall_refusal->head;
    EXPECT_TRUE(seventh.closed_within(5s)) << "past the overall cap";

    held.front().close();
    std::optional<test::Reply> after;
    ASSERT_TRUE(
        wait_until([&] { return (after = fetch(port, "GET", "/metrics")).has_value() && after->status == 200; }, 5s))
        << "a closed connection frees its place";
    // Two refused above, and any try here before the service saw the close.
    const std::string refused = "\npicture_service_refused_connections_total ";
    ASSERT_NE(after->body.find(refused), std::string::npos);
    EXPECT_GE(std::atoi(after->body.c_str() + after->body.find(refused) + refused.size()), 2) << after->body;
    EXPECT_TRUE(wait_until([&] { return service.output().find(" refused ") != std::string::npos; }, 3s));
}

// A client that goes away in the middle of a large picture ends its own
// connection only, not the service.
TEST(PictureService, AClientLeavingMidPictureEndsOnlyItsConnection) {
    const auto folder = std::filesystem::temp_directory_path() / ("vt_large_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(test::sample_pictures() + "/fu_4000x3000.jpg", folder / "large.jpg",
                               std::filesystem::copy_options::overwrite_existing);
    {
        RunningService service({"--pictures", folder.string()});
        // Rounds of clients that each read the start of the picture and
        // close: the service's next write to one meets a closed connection.
        for (int round = 0; round < 60; ++round) {
            std::vector<LoopbackClient> leaving;
            for (int i = 0; i < 16; ++i) {
                leaving.emplace_back("127.0.0." + std::to_string(2 + round), service.port());
                ASSERT_TRUE(leaving.back().send(get_request(PICTURE_TARGET)));
            }
            for (auto& client : leaving) client.receive_some(1000);
        }
        const auto reply = fetch(service.port(), "GET", PICTURE_TARGET);
        ASSERT_TRUE(reply) << service.output();
        EXPECT_EQ(reply->body.size(), std::filesystem::file_size(folder / "large.jpg"));
    }
    std::filesystem::remove_all(folder);
}

// The folder is read once at start: a file that is no picture is named
// and left out; a folder with no picture, or none at all, ends the service
// with its reason; the command line's mistakes end it with status 2.
TEST(PictureService, StartsOnlyWithPicturesAndASoundCommandLine) {
    const auto folder = std::filesystem::temp_directory_path() / ("vt_service_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "empty");
    std::filesystem::copy_file(test::sample_pictures() + "/fu_diamond.png", folder / "fu.png");
    std::ofstream(folder / "readme.txt") << "not a picture";
    {
        RunningService service({"--pictures", folder.string()});
        ASSERT_GT(service.port(), 0) << service.output();
        EXPECT_NE(service.output().find("leaving out readme.txt: not a picture"), std::string::npos)
            << service.output();
        EXPECT_NE(service.output().find("with 1 pictures"), std::string::npos) << service.output();
        const auto reply = fetch(service.port(), "GET", PICTURE_TARGET);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header("Content-Type"), "image/png");
    }
    const std::pair<std::vector<std::string>, std::pair<int, std::string>> cases[] = {
        {{"--pictures", (folder / "empty").string()}, {1, "no pictures in"}},
        {{"--pictures", (folder / "missing").string()}, {1, "cannot read the folder"}},
        {{"--bogus"}, {2, "unknown option --bogus"}},
        {{"--max-connections", "many"}, {2, "bad value for --max-connections"}},
        {{"--help"}, {0, "--max-connections-per-address N"}},
        {{"--version"}, {0, "picture-service "}},
    };
    for (const auto& [args, expected] : cases) {
        std::vector<std::string> full = {"--listen", "127.0.0.1:0"};
        full.insert(full.end(), args.begin(), args.end());
        const test::Ended ended = test::run_service_to_end(full, 10s);
        EXPECT_EQ(ended.status, expected.first) << args.front() << "\n" << ended.output;
        EXPECT_NE(ended.output.find(expected.second), std::string::npos) << ended.output;
    }
    std::filesystem::remove_all(folder);
}

// A second service on a port that one already holds must not share it
// quietly: it ends at once with status 1 (and says why). The first one is
// on a port named in advance, as the program's service is.
TEST(PictureService, ASecondServiceOnATakenPortEndsWithAnError) {
    constexpr int TAKEN_PORT = 18039;
    const std::string listen = "127.0.0.1:" + std::to_string(TAKEN_PORT);
    RunningService first({"--listen", listen, "--pictures", test::sample_pictures()});
    ASSERT_EQ(first.port(), TAKEN_PORT);
    const test::Ended second =
        test::run_service_to_end({"--listen", listen, "--pictures", test::sample_pictures()}, 5s);
    EXPECT_EQ(second.status, 1) << second.output;
}

}  // namespace
}  // namespace vt

// http_request fetching a 200 KB and a 5 MB body from a loopback server,
// next to its floor: libcurl's easy interface fetching the same URL on a
// new connection with the same request (checked before any run: the server
// must receive the same bytes from both, and both must bring the body byte
// for byte as served), with the transport's network
// buffer size, into a buffer reserved at the announced length
// (curl_floor.h). What http_request does beyond that counts against it: the
// handles, building the request's header lines, the transport's hand-over
// of the body, the 1024-byte reads and joining them. Prints the ratio of the
// two, from the medians when the run has repetitions:
//   http_fetch_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/http/curl_floor.h"
#include "http/http_request.h"
#include "tests/platform/wininet/raw_server.h"

namespace {

constexpr std::size_t SMALL_BODY = 200'000;
constexpr std::size_t LARGE_BODY = 5'000'000;

// Answers /body/<size> from one prepared buffer, so the server costs both
// sides as little as it can. Its bytes run through every value, in a cycle
// of a prime length, so a piece lost, repeated or misplaced shows.
class LoopbackServer {
public:
    LoopbackServer()
        : body_(patterned(LARGE_BODY)), server_([this](const std::string& request, int socket) {
              const std::size_t size =
                  std::min<std::size_t>(std::stoul(request.substr(request.find("/body/") + 6)), body_.size());
              vt::RawServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                                                  "\r\nConnection: close\r\n\r\n");
              vt::RawServer::send_all(socket, std::string_view(body_).substr(0, size));
          }) {}
    std::string url(std::size_t size) const { return server_.url("/body/" + std::to_string(size)); }
    std::vector<std::string> requests() { return server_.requests(); }
    std::string_view body(std::size_t size) const { return std::string_view(body_).substr(0, size); }

private:
    static std::string patterned(std::size_t size) {
        constexpr std::size_t CYCLE = 251;
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % CYCLE);
        return bytes;
    }

    std::string body_;
    vt::RawServer server_;
};

LoopbackServer& server() {
    static LoopbackServer instance;
    return instance;
}

void fetch_with_http_request(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const vt::Text url(server().url(size).c_str());
    for (auto _ : state) {
        const vt::Bytes body = vt::http_request(url);
        if (body.span().size() != size) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void fetch_with_curl_floor(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string url = server().url(size);
    for (auto _ : state) {
        const std::vector<std::uint8_t> body = vt::bench::curl_floor_fetch(url);
        if (body.size() != size) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The floor stands for the fetch only while both ask for the body alike and
// both bring the server's bytes whole: checked before anything is timed, at
// each size timed.
bool floor_does_the_same_work() {
    for (const std::size_t size : {SMALL_BODY, LARGE_BODY}) {
        const std::string url = server().url(size);
        const std::size_t before = server().requests().size();
        const std::vector<std::uint8_t> floor_body = vt::bench::curl_floor_fetch(url);
        const vt::Bytes body = vt::http_request(vt::Text(url.c_str()));
        const std::vector<std::string> requests = server().requests();
        if (requests.size() != before + 2 || requests[before] != requests[before + 1]) {
            std::fprintf(stderr, "http_fetch_bench: the floor's request is not http_request's\n");
            for (std::size_t i = before; i < requests.size(); ++i) std::fprintf(stderr, "---\n%s", requests[i].c_str());
            return false;
        }
        const std::string_view served = server().body(size);
        const std::string_view floor_got(reinterpret_cast<const char*>(floor_body.data()), floor_body.size());
        if (floor_got != served || body.chars() != served) {
            std::fprintf(stderr, "http_fetch_bench: a body of %zu bytes came otherwise than served\n", size);
            return false;
        }
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Both sides, one of each per iteration, so a machine whose speed wanders
// slows both alike; the reported time is http_request's, the counters give
// both sides and their ratio.
void fetch_against_floor(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string url = server().url(size);
    const vt::Text text_url(url.c_str());
    Clock::duration floor_total{};
    Clock::duration ours_total{};
    for (auto _ : state) {
        const auto floor_started = Clock::now();
        const std::vector<std::uint8_t> floor_body = vt::bench::curl_floor_fetch(url);
        const auto ours_started = Clock::now();
        const vt::Bytes body = vt::http_request(text_url);
        const auto ours_ended = Clock::now();
        if (floor_body.size() != size || body.span().size() != size) state.SkipWithError("short body");
        floor_total += ours_started - floor_started;
        ours_total += ours_ended - ours_started;
        state.SetIterationTime(std::chrono::duration<double>(ours_ended - ours_started).count());
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor_total).count() / runs;
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours_total).count() / runs;
    state.counters["ratio"] = std::chrono::duration<double>(ours_total) / std::chrono::duration<double>(floor_total);
}

BENCHMARK(fetch_against_floor)->Arg(SMALL_BODY)->Arg(LARGE_BODY)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fetch_with_curl_floor)->Arg(SMALL_BODY)->Arg(LARGE_BODY)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fetch_with_http_request)->Arg(SMALL_BODY)->Arg(LARGE_BODY)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints the runs as usual, then http_request's time over the floor's: of
// the medians when there are repetitions, else of the single runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Iteration) single_[run.run_name.str()] = times;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_[run.run_name.str()] = times;
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end() && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                side_by_side_[run.run_name.str()] = ratio->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, ratio] : side_by_side_)
            std::printf("ratio http_request / floor, side by side in each iteration, %s: %.3f\n", name.c_str(), ratio);
        const auto& seconds = median_.empty() ? single_ : median_;
        for (const auto size : {SMALL_BODY, LARGE_BODY}) {
            const std::string arg = "/" + std::to_string(size) + "/real_time";
            const auto floor = seconds.find("fetch_with_curl_floor" + arg);
            const auto ours = seconds.find("fetch_with_http_request" + arg);
            if (floor == seconds.end() || ours == seconds.end()) continue;
            // The calling thread's CPU time holds all of the transport's work
            // too, and wanders less than the wall-clock time on a busy machine.
            std::printf("ratio http_request / floor, %zu bytes%s: %.3f (%.3f ms / %.3f ms); CPU time %.3f\n", size,
                        median_.empty() ? "" : ", medians", ours->second.real / floor->second.real, ours->second.real,
                        floor->second.real, ours->second.cpu / floor->second.cpu);
        }
    }

private:
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> single_;
    std::map<std::string, Times> median_;
    std::map<std::string, double> side_by_side_;  // of the median when there are repetitions
};

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a server that cannot start ends the run loudly
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!floor_does_the_same_work()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// One refresh on loopback, from start_refresh to the new picture installed
// in a 189 x 189 frame, for a 2000 x 2000 JPEG photo. Beside it, in the same
// run and interleaved with it so both see the same machine load, its floor:
// the fetch's floor (libcurl's easy interface on a new connection, sending
// the request http_request sends, with the transport's network buffer size,
// into a buffer reserved at the announced length: bench/http/curl_floor.h),
// then libjpeg-turbo's decode at the scale the frame needs (1/8: 250 x 250
// still covers 189 x 189) and the same area-average shrink to 189 x 189.
// What the refresh does beyond that counts against it: the worker thread,
// the handles, the 1024-byte reads, recognising the format, composing the
// frame. The pieces of each side are timed alone too, to show where any
// difference goes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <jpeglib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/http/curl_floor.h"
#include "core/text_operations.h"
#include "http/http_request.h"
#include "pictures/pick_line.h"
#include "pictures/refresh_picture.h"
#include "pictures/refresh_through_proxy.h"
#include "resources/builtin_data.h"
#include "shell/picbox/area_resample.h"
#include "tests/support/loopback_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FRAME_SIDE = 189;

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers every GET with the photo, as the picture service does: the bytes
// and their Content-Type. On a port the system picks, so a run never meets a
// test's server.
class LoopbackPictureService {
public:
    LoopbackPictureService() : picture_(read_file(VT_REFRESH_BENCH_PICTURE)) {
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture_, "image/jpeg");
        });
        port_ = picture_.empty() ? -1 : server_.bind_to_any_port("127.0.0.1");
        if (port_ < 0) {
            std::fprintf(stderr, "refresh_bench: no photo, or no loopback port\n");
            std::exit(1);
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Bound already: connections wait in the backlog until it listens.
    }
    ~LoopbackPictureService() {
        server_.stop();
        thread_.join();
    }
    LoopbackPictureService(const LoopbackPictureService&) = delete;
    LoopbackPictureService& operator=(const LoopbackPictureService&) = delete;

    const std::string& picture() const { return picture_; }
    int port() const { return port_; }

private:
    std::string picture_;
    int port_ = -1;
    httplib::Server server_;
    std::thread thread_;
};

LoopbackPictureService& service() {
    static LoopbackPictureService instance;
    return instance;
}

// The program's proxy prefix, pointed at the service.
const std::string& proxy_prefix() {
    static const std::string prefix = vt::loopback_proxy_prefix(service().port());
    return prefix;
}

// The address a refresh asks for, with the first line of the list.
const vt::Text& proxy_address() {
    static const vt::Text address =
        vt::concat_text(proxy_prefix(), vt::pick_line(vt::bytes_to_text(vt::Bytes(vt::PICTURE_LIST)), 1));
    return address;
}

// The window's side of the frame: one refresh asks for three repaints, when
// the old picture goes, when the new one is installed, and when the frame is
// shown. The second is the moment measured; the third ends the run.
class InstallWatch final : public vt::PicBoxHost {
public:
    void request_repaint() override {
        const auto now = Clock::now();
        const std::lock_guard guard(lock_);
        if (++repaints_ == INSTALLED) installed_at_ = now;
        changed_.notify_all();
    }
    void run_later_on_window_thread(int, std::function<void()>) override {}

    // Starts a refresh of `frame` and waits for it to end; gives the time
    // from the start to the installed picture.
    Clock::duration refresh(vt::PicBox& frame) {
        {
            const std::lock_guard guard(lock_);
            repaints_ = 0;
        }
        const auto started = Clock::now();
        vt::start_refresh_through(frame, proxy_prefix());
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return repaints_ == SHOWN; });
        return installed_at_ - started;
    }

private:
    static constexpr int INSTALLED = 2;
    static constexpr int SHOWN = 3;
    std::mutex lock_;
    std::condition_variable changed_;
    int repaints_ = 0;
    Clock::time_point installed_at_;
};

std::vector<std::uint8_t> curl_fetch(const vt::Text& url) {
    return vt::bench::curl_floor_fetch(std::string(url.view()));
}

// libjpeg-turbo's decode at 1/8 scale, four bytes a pixel, then the frame's
// area-average shrink to the fitted size.
vt::RgbaImage floor_picture(const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    vt::RgbaImage decoded;
    decoded.width = static_cast<int>(info.output_width);
    decoded.height = static_cast<int>(info.output_height);
    decoded.pixels.resize(std::size_t{info.output_width} * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = decoded.pixels.data() + std::size_t{info.output_scanline} * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return vt::area_resample(decoded, FRAME_SIDE, FRAME_SIDE);
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The whole refresh and its floor, one of each per iteration. The reported
// time is the refresh's; the counters give both sides and their ratio.
void refresh_against_floor(benchmark::State& state) {
    const std::string& expected = service().picture();
    // Kept for the process: the last worker may still be returning from
    // its final repaint when a run ends.
    static InstallWatch watch;
    static vt::PicBox frame(FRAME_SIDE, FRAME_SIDE, vt::DisplayMode::fit, vt::BUTTON_FACE, true);
    frame.attach_host(&watch);
    double floor_ms = 0, refresh_ms = 0;
    for (auto _ : state) {
        const auto floor_started = Clock::now();
        const std::vector<std::uint8_t> body = curl_fetch(proxy_address());
        const vt::RgbaImage picture = floor_picture(body);
        const auto floor_took = Clock::now() - floor_started;
        benchmark::DoNotOptimize(picture.pixels.data());
        if (std::string_view(reinterpret_cast<const char*>(body.data()), body.size()) != expected)
            state.SkipWithError("the floor's fetch came back short");

        const auto refresh_took = watch.refresh(frame);
        state.SetIterationTime(std::chrono::duration<double>(refresh_took).count());
        floor_ms += milliseconds(floor_took);
        refresh_ms += milliseconds(refresh_took);
    }
    // The last refresh must have shown the photo, not a plain square.
    vt::PicBox reference(FRAME_SIDE, FRAME_SIDE, vt::DisplayMode::fit, vt::BUTTON_FACE, true);
    reference.set_picture(vt::Bytes(std::string_view(expected)));
    if (frame.render().pixels != reference.render().pixels) state.SkipWithError("the refresh did not show the photo");
    const auto runs = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floor_ms / runs;
    state.counters["refresh_ms"] = refresh_ms / runs;
    state.counters["ratio"] = refresh_ms / floor_ms;
}

// The pieces: each side's fetch, and each side's decode into the frame.
void floor_fetch(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(curl_fetch(proxy_address()));
}

void floor_decode(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(service().picture().begin(), service().picture().end());
    for (auto _ : state) benchmark::DoNotOptimize(floor_picture(bytes));
}

void refresh_fetch(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vt::http_request(proxy_address()));
}

void refresh_install(benchmark::State& state) {
    const vt::Bytes bytes(std::string_view(service().picture()));
    vt::PicBox frame(FRAME_SIDE, FRAME_SIDE, vt::DisplayMode::fit, vt::BUTTON_FACE, true);
    for (auto _ : state) frame.set_picture(bytes);
}

BENCHMARK(refresh_against_floor)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(floor_fetch)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(refresh_fetch)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(floor_decode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(refresh_install)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    service();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

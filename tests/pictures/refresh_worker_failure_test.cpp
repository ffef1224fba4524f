// A refresh worker that meets an exception (out of memory, or any other)
// leaves the plain square and the program running, as a failed request does.
// The worker runs on a thread of its own, as in the program: an exception
// escaping it would end this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "pictures/refresh_picture.h"
#include "pictures/refresh_through_proxy.h"

namespace vt {
namespace {

// Nothing listens on port 1 of the loopback address: the request fails at
// once, on every platform, with no server of the test's own.
constexpr const char* REFUSED_PROXY = "http://127.0.0.1:1/net/a/36/link?appid=36&url=";

// A window whose repaint request throws, the first `failures` times.
class ThrowingHost : public PicBoxHost {
public:
    ThrowingHost(std::function<void()> thrower, int failures) : thrower_(std::move(thrower)), failures_(failures) {}

    void request_repaint() override {
        if (calls_.fetch_add(1) < failures_) thrower_();
    }
    void run_later_on_window_thread(int, std::function<void()>) override {}

private:
    std::function<void()> thrower_;
    int failures_;
    std::atomic<int> calls_ = 0;
};

struct FailureCase {
    const char* name;
    std::function<void()> thrower;
    int failures;
};

TEST(RefreshWorkerFailure, AnExceptionInTheWorkerLeavesThePlainSquare) {
    const FailureCase cases[] = {
        {"out of memory, every time", [] { throw std::bad_alloc(); }, 1000},
        {"out of memory, once", [] { throw std::bad_alloc(); }, 1},
        {"another exception, every time", [] { throw std::runtime_error("repaint refused"); }, 1000},
        {"not even a std::exception", [] { throw 42; }, 1000},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        ThrowingHost host(failure.thrower, failure.failures);
        PicBox frame(189, 189, DisplayMode::fit, BUTTON_FACE, true);
        frame.attach_host(&host);
        std::thread worker([&frame] { refresh_picture_through(frame, REFUSED_PROXY); });
        worker.join();
        EXPECT_TRUE(frame.visible());
        const RgbaImage out = frame.render();
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], BUTTON_FACE.r);
    }
}

}  // namespace
}  // namespace vt

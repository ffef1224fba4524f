// One refresh end to end, against a loopback server standing in for the
// image proxy.
#include "pictures/refresh_picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <set>

#include "core/text_operations.h"
#include "pictures/refresh_through_proxy.h"
#include "resources/builtin_data.h"
#include "tests/platform/wininet/raw_server.h"
#include "tests/support/loopback_proxy.h"

// The largest single allocation this program may make, for a test that
// stands for a machine (or a 32-bit address space) out of memory.
namespace {
std::atomic<std::size_t> allocation_cap = std::numeric_limits<std::size_t>::max();
}  // namespace

// GCC pairs the replaced operator new with free() at each inlined delete
// and warns, though both sides here are malloc's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t bytes) {
    if (bytes > allocation_cap.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace vt {
namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(std::getenv("VT_SOURCE_DIR")) + "/tests/fixtures/pictures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> list_lines() {
    std::set<std::string> lines;
    for (const Text& line : split_text(bytes_to_text(Bytes(PICTURE_LIST)), Text("\r\n"))) lines.emplace(line.view());
    return lines;
}

// One test: the second refresh asks the port of the first one's server, gone by then.
TEST(RefreshPicture, FetchesOneListedAddressAndShowsItOrAPlainSquare) {
    const std::string picture = fixture("jpeg_100x100.jpg");
    auto server_owner = std::make_unique<RawServer>([&](const std::string&, int socket) {
        RawServer::send_all(socket, RawServer::response("200 OK", "Content-Type: image/jpeg\r\n", picture));
    });
    RawServer& server = *server_owner;
    const std::string proxy_prefix = loopback_proxy_prefix(server.port());
    PicBox frame(189, 189, DisplayMode::fit, BUTTON_FACE, true);
    EXPECT_FALSE(frame.visible());
    refresh_picture_through(frame, proxy_prefix);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    const std::string start = "GET /net/a/36/link?appid=36&url=";
    ASSERT_TRUE(request.starts_with(start)) << request;
    const std::string line = request.substr(start.size(), request.find(" HTTP/1.1\r\n") - start.size());
    EXPECT_EQ(list_lines().count(line), 1u) << "a line of the list, byte for byte: " << line;
    EXPECT_NE(request.find("\r\nReferer: " + proxy_prefix + line + "\r\n"), std::string::npos);
    EXPECT_TRUE(frame.visible());

    PicBox reference(189, 189, DisplayMode::fit, BUTTON_FACE, true);
    reference.set_picture(Bytes(std::string_view(picture)));
    EXPECT_EQ(frame.render().pixels, reference.render().pixels);

    // With the service gone, the frame becomes a plain square.
    server_owner.reset();
    refresh_picture_through(frame, proxy_prefix);
    EXPECT_TRUE(frame.visible());
    const RgbaImage out = frame.render();
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], 240);
}

// A body larger than the memory left for it: the body buffer cannot grow,
// and the worker leaves the plain square where the last picture was.
TEST(RefreshPicture, OutOfMemoryForTheBodyLeavesThePlainSquare) {
    const std::string picture = fixture("jpeg_100x100.jpg");
    // Made before the cap, which holds for the server's thread too.
    const std::string response =
        RawServer::response("200 OK", "Content-Type: image/jpeg\r\n", std::string(std::size_t{4} << 20, 'x'));
    RawServer server([&](const std::string&, int socket) { RawServer::send_all(socket, response); });
    PicBox frame(189, 189, DisplayMode::fit, BUTTON_FACE, true);
    frame.set_picture(Bytes(std::string_view(picture)));
    allocation_cap = std::size_t{2} << 20;
    refresh_picture_through(frame, loopback_proxy_prefix(server.port()));
    allocation_cap = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(frame.visible());
    const RgbaImage out = frame.render();
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) ASSERT_EQ(out.pixels[i], 240);
}

}  // namespace
}  // namespace vt

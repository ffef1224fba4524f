// One connection of an exchange: name lookup, connect, and bytes each way,
// in plain TCP or inside TLS. Every wait ends at the time limits or soon
// after the request's handle is closed, so a worker never hangs.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wininet/response.h"
#include "platform/wininet/tls_module.h"

namespace vt::transport {

using Clock = std::chrono::steady_clock;

class Wire final : public ByteSource {
public:
    // `closed` is the request's; `exchange_end` ends every wait, whatever
    // comes and goes.
    Wire(const std::atomic<bool>& closed, Clock::time_point exchange_end)
        : closed_(closed), exchange_end_(exchange_end) {}

    // Looks the host up and connects, within the connect limit.
    bool connect(const std::string& host, std::uint16_t port);
    // Makes the connection a TLS session with `host`, its certificate checked.
    bool start_tls(const std::string& host);
    bool write_all(std::string_view bytes);
    // Received bytes, up to `size`; 0 once the server has ended. None on a
    // failure, a stall, the end of the exchange's time or a close.
    std::optional<std::size_t> read_some(char* into, std::size_t size) override;

private:
    // Starts an operation with `start`, given its handler, and runs the
    // io_context until it ends; at `deadline` or a close the socket's
    // operations are cancelled. True when it ended without an error.
    template <class Start>
    bool run(Clock::time_point deadline, Start start);
    // Takes `step` as far as it goes, waiting for the socket as it asks,
    // within the stall limit; the bytes it moved, 0 once the server has
    // ended, or none.
    template <class Attempt>
    std::optional<std::size_t> until_done(Attempt attempt);

    const std::atomic<bool>& closed_;
    Clock::time_point exchange_end_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_{io_};
    std::unique_ptr<TlsSession> tls_;
};

}  // namespace vt::transport

// One connection of an exchange: name lookup, connect, and bytes each way,
// in plain TCP or inside TLS. Every wait ends at the time limits or soon
// after the request's handle is closed, so a worker never hangs.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wininet/byte_source.h"

struct VtTls;

namespace vt::transport {

using Clock = std::chrono::steady_clock;

class Wire final : public ByteSource {
public:
    // `closed` is the request's; `exchange_end` ends every wait, whatever
    // comes and goes.
    Wire(const std::atomic<bool>& closed, Clock::time_point exchange_end);
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;
    ~Wire() override;

    // Looks the host up and connects, within the connect limit.
    bool connect(const std::string& host, std::uint16_t port);
    // Makes the connection a TLS session with `host`, its certificate checked.
    bool start_tls(const std::string& host);
    bool write_all(std::string_view bytes);
    // Received bytes, up to `size`; 0 once the server has ended. None on a
    // failure, a stall, the end of the exchange's time or a close.
    std::optional<std::size_t> read_some(char* into, std::size_t size) override;

private:
    // Runs the io_context until `done`; at the deadline or a close, `cancel`
    // stops the operation, and false is returned once it has ended.
    // The addresses of `name`; false once none is found, or at the deadline
    // or a close, whether the lookup has ended or not.
    bool look_up(const std::string& name, std::uint16_t port, Clock::time_point deadline,
                 std::vector<boost::asio::ip::tcp::endpoint>& addresses);
    template <class Cancel>
    bool run_until(const bool& done, Clock::time_point deadline, Cancel cancel);
    void cancel_socket();
    bool wait(boost::asio::ip::tcp::socket::wait_type type);
    std::optional<std::size_t> receive(char* into, std::size_t size);
    bool send(std::string_view bytes);
    bool send_records();
    bool receive_records();

    const std::atomic<bool>& closed_;
    Clock::time_point exchange_end_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_{io_};
    VtTls* tls_ = nullptr;
    bool tls_ended_ = false;     // the server's side of the connection under TLS has ended
    std::vector<char> records_;  // TLS records on their way in or out
};

}  // namespace vt::transport

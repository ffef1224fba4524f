// Where a response's bytes come from: a connection, or a fuzzer's input.
#pragma once

#include <cstddef>
#include <optional>

namespace vt::transport {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Received bytes, up to `size`; 0 once the server has ended. None on a
    // failure or a limit.
    virtual std::optional<std::size_t> read_some(char* into, std::size_t size) = 0;
};

}  // namespace vt::transport

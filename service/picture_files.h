// Each picture's bytes in a file of its own, made at the start, where the
// platform can hand a file to a socket: on Linux an answer's body goes out
// with sendfile, the kernel passing the file's pages to the socket instead of
// copying the bytes from our memory on every answer. Where it cannot, no
// picture has a file, and every body goes out from memory.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "service/picture_catalogue.h"

namespace vt {

class PictureFiles {
public:
    explicit PictureFiles(const PictureCatalogue& catalogue);
    ~PictureFiles();
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    // The descriptor of the picture's file, or -1: its bytes go out from
    // memory.
    int file_of(const SamplePicture* picture) const;

private:
    class File;
    std::unordered_map<const SamplePicture*, std::unique_ptr<File>> files_;
};

enum class FileSending { done, socket_full, failed };

// Sends the bytes of `file` from `offset` up to `size` on a non-blocking
// socket, moving `offset` past what went: until all have gone, the socket
// has no room for more, or an error (set in `error`) ends it.
FileSending send_file_part(boost::asio::ip::tcp::socket& socket, int file, std::uint64_t& offset, std::uint64_t size,
                           boost::system::error_code& error);

// While held, the socket sends only full segments, so an answer's head and
// the start of its body leave together.
void hold_partial_segments(boost::asio::ip::tcp::socket& socket, bool hold);

}  // namespace vt

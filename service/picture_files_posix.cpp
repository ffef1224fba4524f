/*
 * Keeps each picture in an unnamed file, as picture_files.cpp does, and adds the Linux socket
 * helpers. send_file_part pushes a file range with sendfile on a non-blocking socket and reports
 * how it stopped. hold_partial_segments toggles TCP_CORK around a head and body.
 */
#include "service/picture_files.h"

#include <boost/asio/error.hpp>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vt {

// The copy is unnamed (O_TMPFILE), so nothing changes it after the start and
// nothing is left behind. A disk-backed folder comes first: sendfile from
// tmpfs copies.
class PictureFiles::File {
public:
    explicit File(const SamplePicture& picture) {
        for (const char* folder : {"/var/tmp", "/tmp"}) {
            fd_ = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ >= 0 && write_all(picture.bytes)) return;
            reset();
        }
        fd_ = ::memfd_create("picture", MFD_CLOEXEC);
        if (fd_ >= 0 && !write_all(picture.bytes)) reset();
    }
    ~File() { reset(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd() const noexcept { return fd_; }

private:
    bool write_all(std::string_view bytes) noexcept {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Files are keyed by the catalogue's own sample addresses, so file_of finds only pointers taken
// from that catalogue, such as those find returns.
PictureFiles::PictureFiles(const PictureCatalogue& catalogue) {
    for (const SamplePicture& picture : catalogue.samples()) files_.emplace(&picture, std::make_unique<File>(picture));
}

PictureFiles::~PictureFiles() = default;

int PictureFiles::file_of(const SamplePicture* picture) const {
    const auto found = files_.find(picture);
    return found == files_.end() ? -1 : found->second->fd();
}

FileSending send_file_part(boost::asio::ip::tcp::socket& socket, int file, std::uint64_t& offset, std::uint64_t size,
                           boost::system::error_code& error) {
    auto position = static_cast<off_t>(offset);
    // size is the end offset, not a count: offset 100 and size 300 ask for the remaining 200
    // bytes.
    const auto end = static_cast<off_t>(size);
    FileSending ended = FileSending::done;
    while (position < end) {
        const ssize_t sent =
            ::sendfile(socket.native_handle(), file, &position, static_cast<std::size_t>(end - position));
        // A partial send loops on; an interrupted call is simply retried.
        if (sent > 0 || (sent < 0 && errno == EINTR)) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ended = FileSending::socket_full;
        } else {
            // Zero sent while bytes remain means the file ended early, which is reported as end of
            // file.
            error = sent == 0 ? boost::system::error_code(boost::asio::error::eof)
                              : boost::system::error_code(errno, boost::system::system_category());
            ended = FileSending::failed;
        }
        break;
    }
    // Written back on every outcome, since sendfile advanced position, so a caller can resume
    // after socket_full.
    offset = static_cast<std::uint64_t>(position);
    return ended;
}

void hold_partial_segments(boost::asio::ip::tcp::socket& socket, bool hold) {
    // Clearing the cork with 0 pushes out what was held.
    const int value = hold ? 1 : 0;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

}  // namespace vt

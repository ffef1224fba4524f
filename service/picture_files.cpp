/*
 * Writes each sample picture's bytes into an unnamed file made at construction and hands out its
 * descriptor, keyed by the sample's address in the catalogue.
 */
#include "service/picture_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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
            // A short or failed write leaves an incomplete copy, so it is closed and the next
            // folder tried.
            if (fd_ >= 0 && write_all(picture.bytes)) return;
            reset();
        }
        fd_ = ::memfd_create("picture", MFD_CLOEXEC);
        // If the memory file also fails, fd_ stays -1 and the picture goes out from memory.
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
            // A write of zero bytes counts as failure, or the loop would never end.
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

PictureFiles::PictureFiles(const PictureCatalogue& catalogue) {
    for (const SamplePicture& picture : catalogue.samples()) files_.emplace(&picture, std::make_unique<File>(picture));
}

PictureFiles::~PictureFiles() = default;

int PictureFiles::file_of(const SamplePicture* picture) const {
    const auto found = files_.find(picture);
    return found == files_.end() ? -1 : found->second->fd();
}

}  // namespace vt

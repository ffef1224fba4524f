// Windows keeps no file of a picture: its bodies go out from the bytes in
// memory, as every platform's can. TransmitFile would hand a file to a
// socket as sendfile does, but outside Windows Server it serves two
// transfers at a time and queues the rest.
#include "service/picture_files.h"

#include <boost/asio/error.hpp>

namespace vt {

class PictureFiles::File {};

PictureFiles::PictureFiles(const PictureCatalogue&) {}

PictureFiles::~PictureFiles() = default;

int PictureFiles::file_of(const SamplePicture*) const { return -1; }

FileSending send_file_part(boost::asio::ip::tcp::socket&, int, std::uint64_t&, std::uint64_t,
                           boost::system::error_code& error) {
    error = boost::asio::error::operation_not_supported;
    return FileSending::failed;
}

void hold_partial_segments(boost::asio::ip::tcp::socket&, bool) {}

}  // namespace vt

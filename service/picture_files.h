// Each picture's bytes in a file of its own, made at the start, so an answer's
// body goes out with sendfile: the kernel hands the file's pages to the
// socket instead of copying the bytes from our memory on every answer.
#pragma once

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

}  // namespace vt

// Which picture the service answers for which request: every address of
// the built-in list maps to one sample picture, the same one every time;
// anything else maps to nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resources/proxy_target.h"
#include "shell/picbox/picture_decoder.h"

namespace vt {

struct SamplePicture {
    std::string file_name;
    std::string content_type;
    std::string bytes;
    std::string etag;  // quoted, from the bytes' hash: the same bytes give the same tag
};

class PictureCatalogue {
public:
    // `lines`: the addresses served; `samples`: the pictures they map to
    // (at least one).
    PictureCatalogue(const std::vector<std::string>& lines, std::vector<SamplePicture> samples);

    // The picture for a raw request target (PROXY_TARGET_START, then a line).
    // The query is compared as it came, before any percent-decoding, so
    // escapes such as "%25" in an address match exactly.
    const SamplePicture* find(std::string_view raw_target) const;

    // The sample index an address maps to: stable across runs and builds.
    std::size_t sample_index_of(std::string_view line) const noexcept;
    std::size_t sample_count() const noexcept { return samples_.size(); }
    const std::vector<SamplePicture>& samples() const noexcept { return samples_; }

private:
    std::unordered_map<std::string, std::size_t> picture_of_line_;
    std::vector<SamplePicture> samples_;
};

// The content type a picture of that format is served with; empty for none.
std::string_view picture_content_type(PictureFormat format) noexcept;

// A sample made of a file's bytes: its type by the program's own
// recognition, its tag by their hash.
SamplePicture make_sample_picture(std::string file_name, std::string bytes);

struct LoadedPictures {
    std::vector<SamplePicture> pictures;  // sorted by name, so the mapping is stable
    std::vector<std::string> left_out;    // "name: why", one for each file that is not served
    std::string error;                    // set when the folder itself cannot be read
};

// Every file of `folder`, read once: the pictures the program would show
// by their first bytes, whatever their names; the rest left out with why.
LoadedPictures load_sample_pictures(const std::filesystem::path& folder);

// The lines of the built-in picture list.
std::vector<std::string> builtin_picture_addresses();

}  // namespace vt

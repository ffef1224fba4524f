/*
 * Maps each address of a list to one sample picture, and builds those samples from files. The
 * constructor hashes every line with a fixed hash and takes it modulo the sample count, so the
 * same lines and the same samples in the same order pair up the same way on every run.
 * load_sample_pictures sorts its pictures by name to keep that order. find strips the proxy prefix
 * from a raw target and returns a pointer into samples_, which nothing changes after construction.
 */
#include "service/picture_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>

#include "core/text_operations.h"
#include "resources/builtin_data.h"

namespace vt {

namespace {

// FNV-1a: a fixed, well-spread hash, unlike std::hash, which may differ
// between library versions.
std::uint64_t stable_hash(std::string_view bytes) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace

PictureCatalogue::PictureCatalogue(const std::vector<std::string>& lines, std::vector<SamplePicture> samples)
    : samples_(std::move(samples)) {
    // With no samples the map stays empty, so every find returns nullptr rather than indexing an
    // empty vector.
    if (samples_.empty()) return;
    for (const auto& line : lines) picture_of_line_.emplace(line, sample_index_of(line));
}

std::size_t PictureCatalogue::sample_index_of(std::string_view line) const noexcept {
    // For example, with 3 samples a line hashing to 10 gets index 10 % 3 = 1; the empty check
    // keeps a modulo by zero out.
    return samples_.empty() ? 0 : static_cast<std::size_t>(stable_hash(line) % samples_.size());
}

const SamplePicture* PictureCatalogue::find(std::string_view raw_target) const {
    if (!raw_target.starts_with(PROXY_TARGET_START)) return nullptr;
    // The map is keyed by std::string, so the rest of the target after the prefix is copied for
    // the lookup.
    const auto found = picture_of_line_.find(std::string(raw_target.substr(PROXY_TARGET_START.size())));
    // The pointer stays valid while the catalogue lives, and PictureFiles keys its files by these
    // same addresses.
    return found == picture_of_line_.end() ? nullptr : &samples_[found->second];
}

std::string_view picture_content_type(PictureFormat format) noexcept {
    switch (format) {
        case PictureFormat::bmp: return "image/bmp";
        case PictureFormat::jpeg: return "image/jpeg";
        case PictureFormat::png: return "image/png";
        case PictureFormat::icon:
        case PictureFormat::cursor: return "image/vnd.microsoft.icon";
        case PictureFormat::gif: return "image/gif";
        case PictureFormat::pcx8:
        case PictureFormat::pcx1: return "image/vnd.zbrush.pcx";
        case PictureFormat::none: break;
    }
    // none, or a value outside the enum, gives an empty type, which load_sample_pictures reads as
    // a file not to serve.
    return {};
}

SamplePicture make_sample_picture(std::string file_name, std::string bytes) {
    const auto format = recognise_picture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // The size beside the hash makes two different pictures with the same
    // hash still tell apart in nearly every case.
    char etag[48];
    // The tag is a quote, 16 hex digits of the hash, a dash, the size in hex and a closing quote,
    // so a 300-byte file's tag ends in -12c; at most 36 characters, well inside the 48-byte
    // buffer.
    std::snprintf(etag, sizeof etag, "\"%016llx-%zx\"", static_cast<unsigned long long>(stable_hash(bytes)),
                  bytes.size());
    return {std::move(file_name), std::string(picture_content_type(format)), std::move(bytes), etag};
}

LoadedPictures load_sample_pictures(const std::filesystem::path& folder) {
    LoadedPictures loaded;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        loaded.error = "cannot read the folder " + folder.string() + ": " + error.message();
        return loaded;
    }
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error)) {
            loaded.left_out.push_back(name + ": not a regular file");
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses make this a variable rather than a function declaration; the whole
        // file is read into memory.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in || in.bad()) {
            loaded.left_out.push_back(name + ": cannot be read");
            continue;
        }
        SamplePicture picture = make_sample_picture(name, std::move(bytes));
        if (picture.content_type.empty()) {
            loaded.left_out.push_back(name + ": not a picture the program shows");
            continue;
        }
        loaded.pictures.push_back(std::move(picture));
    }
    // Directory order is unspecified, so sorting by name keeps each address paired with the same
    // picture across runs on the same folder.
    std::sort(loaded.pictures.begin(), loaded.pictures.end(),
              [](const SamplePicture& a, const SamplePicture& b) { return a.file_name < b.file_name; });
    std::sort(loaded.left_out.begin(), loaded.left_out.end());
    return loaded;
}

std::vector<std::string> builtin_picture_addresses() {
    const Text list = bytes_to_text(Bytes(PICTURE_LIST));
    std::vector<std::string> lines;
    for (const Text& line : split_lines(list)) lines.emplace_back(line.view());
    return lines;
}

}  // namespace vt

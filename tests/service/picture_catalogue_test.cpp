/*
 * A PictureCatalogue is built from address lines and sample pictures, and its find takes a raw
 * request target, returning a pointer to a sample for a listed address or nullptr otherwise. A
 * given address always maps to the same sample, and many addresses spread over all the samples.
 * make_sample_picture takes the content type from the leading bytes and a quoted tag from the
 * bytes alone. load_sample_pictures reads a folder into pictures, the files it left out with
 * reasons, and an error when the folder is missing.
 */
#include "service/picture_catalogue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace vt {
namespace {

// Three distinct samples, so the spread test can tell whether all of them get used.
std::vector<SamplePicture> three_samples() {
    return {{"a.jpg", "image/jpeg", "A", "\"a\""},
            {"b.png", "image/png", "B", "\"b\""},
            {"c.gif", "image/gif", "C", "\"c\""}};
}

// The line is appended as it stands, with no escaping.
std::string target_for(std::string_view line) { return std::string(PROXY_TARGET_START) + std::string(line); }

TEST(PictureCatalogue, AnswersListedAddressesOnTheRawQuery) {
    const std::vector<std::string> lines = {
        "https://img1.example.com/0123456789abcdef",
        // An escaped escape: a decoding server would turn %25 into % and miss.
        "https://img2.example.com/0123456789abcdee&durl=http%3A%2F%2Fa.example.org%2Fx%253Fy",
    };
    const PictureCatalogue catalogue(lines, three_samples());
    for (const auto& line : lines) {
        const SamplePicture* picture = catalogue.find(target_for(line));
        ASSERT_NE(picture, nullptr) << line;
        // The same pointer both times: find returns a sample held by the catalogue, not a copy.
        EXPECT_EQ(picture, catalogue.find(target_for(line))) << "the same address gives the same picture";
    }
}

TEST(PictureCatalogue, RefusesEverythingElse) {
    const std::string line = "https://img1.example.com/0123456789abcdef";
    const PictureCatalogue catalogue({line}, three_samples());
    // Only exact targets match: another host, an extended or shortened line, the encoded form,
    // another appid or path, a missing query, and the empty target are all refused.
    const std::string refused[] = {
        target_for("https://elsewhere.example.com/0123456789abcdef"),
        target_for(line + "x"),
        target_for(line.substr(0, line.size() - 1)),
        // The decoded form of an address is not the address.
        target_for("https%3A%2F%2Fimg1.example.com%2F0123456789abcdef"),
        "/net/a/36/link?appid=37&url=" + line,
        "/net/a/36/linkx?appid=36&url=" + line,
        "/net/a/36/link",
        "/net/a/36/link?",
        "/",
        "",
    };
    for (const auto& target : refused) EXPECT_EQ(catalogue.find(target), nullptr) << target;
}

TEST(PictureCatalogue, SpreadsAddressesOverEverySample) {
    std::vector<std::string> lines;
    // 200 addresses that differ only in their trailing number.
    for (int i = 0; i < 200; ++i) lines.push_back("https://img.example.com/" + std::to_string(1000000 + i));
    const PictureCatalogue catalogue(lines, three_samples());
    std::set<std::string> served;
    for (const auto& line : lines) served.insert(catalogue.find(target_for(line))->file_name);
    // All three samples are served, so the mapping is not stuck on one picture.
    EXPECT_EQ(served.size(), 3u);
}

// The type comes from the first bytes, as the program recognises them, not
// from the name: a PNG called .jpg is a PNG, a page called .png is nothing.
TEST(PictureCatalogue, ContentTypeAndTagFromTheBytes) {
    // Most cases are 8 bytes; HTML and a 4-byte PNG prefix give an empty type.
    const std::pair<std::string, const char*> cases[] = {
        {std::string("BM") + std::string(6, '\0'), "image/bmp"},
        {"\xFF\xD8\xFF\xE0" + std::string(4, '\0'), "image/jpeg"},
        {"\x89PNG\r\n\x1a\n", "image/png"},
        {std::string("\0\0\1\0\1\0\0\0", 8), "image/vnd.microsoft.icon"},
        {std::string("GIF89a\1\0", 8), "image/gif"},
        {"<html><body>not found</body></html>", ""},
        {"\x89PNG", ""},  // too short to recognise
        {"", ""},
    };
    for (const auto& [bytes, type] : cases) {
        const SamplePicture picture = make_sample_picture("x.jpg", bytes);
        EXPECT_EQ(picture.content_type, type) << bytes;
        // A different name with the same bytes gives the same tag.
        EXPECT_EQ(picture.etag, make_sample_picture("other name", bytes).etag) << "the tag depends on the bytes only";
        // The tag always has at least one character between its quotes, even for empty bytes.
        EXPECT_TRUE(picture.etag.size() > 2 && picture.etag.front() == '"' && picture.etag.back() == '"');
    }
    // Bytes that differ in a single position give different tags.
    EXPECT_NE(make_sample_picture("a", "GIF89a\1\1").etag, make_sample_picture("a", "GIF89a\2\1").etag);
}

class PictureFolder : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and tests from sharing a folder;
        // remove_all first clears anything left from an earlier run.
        folder_ =
            std::filesystem::temp_directory_path() / ("vt_pictures_" + std::to_string(::getpid()) + "_" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    std::filesystem::path folder_;
};

TEST_F(PictureFolder, ServesThePicturesAndReportsTheRest) {
    write("b.png", "\x89PNG\r\n\x1a\n rest");
    write("a.dat", "\xFF\xD8\xFF\xE0 a JPEG whatever its name");
    write("notes.txt", "not a picture");
    write("empty.jpg", "");
    std::filesystem::create_directory(folder_ / "sub.png");
    // The type comes from the bytes, so a.dat counts as a JPEG; the empty file, the text file and
    // the directory named like a picture are left out.
    const LoadedPictures loaded = load_sample_pictures(folder_);
    EXPECT_TRUE(loaded.error.empty());
    ASSERT_EQ(loaded.pictures.size(), 2u);
    // Pictures and left-out entries both come in name order.
    EXPECT_EQ(loaded.pictures[0].file_name, "a.dat");
    EXPECT_EQ(loaded.pictures[0].content_type, "image/jpeg");
    EXPECT_EQ(loaded.pictures[1].file_name, "b.png");
    ASSERT_EQ(loaded.left_out.size(), 3u);
    EXPECT_TRUE(loaded.left_out[0].starts_with("empty.jpg: ")) << loaded.left_out[0];
    EXPECT_TRUE(loaded.left_out[1].starts_with("notes.txt: ")) << loaded.left_out[1];
    EXPECT_TRUE(loaded.left_out[2].starts_with("sub.png: ")) << loaded.left_out[2];
}

TEST_F(PictureFolder, AnEmptyOrMissingFolderGivesNoPictures) {
    const LoadedPictures empty = load_sample_pictures(folder_);
    EXPECT_TRUE(empty.pictures.empty());
    EXPECT_TRUE(empty.error.empty());
    // A missing folder gives no pictures and an error that names the path.
    const LoadedPictures missing = load_sample_pictures(folder_ / "missing");
    EXPECT_TRUE(missing.pictures.empty());
    EXPECT_NE(missing.error.find("missing"), std::string::npos) << missing.error;
}

// The same 423 distinct lines the picture list test checks in the raw bytes.
TEST(PictureCatalogue, BuiltinListHas423DistinctAddresses) {
    const auto lines = builtin_picture_addresses();
    EXPECT_EQ(lines.size(), 423u);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
}

}  // namespace
}  // namespace vt

/*
 * Tests for the text, byte and array types and for how fatal errors end the program. Text stops at
 * its first zero byte and treats null as empty, while Bytes keeps zero bytes. Arrays are read from
 * index 1, and an index out of range ends the program. A fatal error shows the installed error
 * box, or writes the same text to standard error when the box cannot be shown, then exits at once
 * with FATAL_EXIT_STATUS. The death tests run each case in a child process, so an exit there does
 * not stop the suite.
 */
#include "core/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/fatal_error.h"
#include "core/text_operations.h"
#include "tests/support/fatal_exit_status.h"

namespace vt {
namespace {

TEST(Text, NeverHoldsAZeroByteAndMissingIsEmpty) {
    // The text ends at the first zero byte, so the three bytes "a", zero, "b" read as "a".
    EXPECT_EQ(Text(std::string_view("a\0b", 3)), Text("a"));
    EXPECT_EQ(Text(nullptr), Text(""));
    EXPECT_EQ(text_length(Text(nullptr)), 0);
    Text t("x");
    t.append(std::string_view("y\0z", 3));
    EXPECT_EQ(t, Text("xy"));
    EXPECT_EQ(bytes_to_text(Bytes(std::string_view("a\0b", 3))), Text("a"));
    // A leading zero byte leaves nothing, giving empty text.
    EXPECT_EQ(bytes_to_text(Bytes(std::string_view("\0b", 2))), Text(""));
    EXPECT_EQ(bytes_to_text(Bytes(std::string_view("ab"))), Text("ab"));
}

TEST(Text, CompareIsUnsignedBytewise) {
    EXPECT_LT(compare_text(Text("a"), Text("ab")), 0);
    EXPECT_GT(compare_text(Text("b"), Text("ab")), 0);
    EXPECT_EQ(compare_text(Text(nullptr), Text("")), 0);
    // Bytes compare as unsigned values: 0xB0 is 176, above 'a' at 97.
    EXPECT_GT(compare_text(Text("\xB0"), Text("a")), 0);  // 0xB0 above 'a'
    EXPECT_LT(compare_text(Text("A"), Text("a")), 0);
}

TEST(Text, Concatenation) {
    EXPECT_EQ(concat_text(Text("a"), Text(""), Text("b")), Text("ab"));
    EXPECT_EQ(concat_text(Text(""), ""), Text(""));
    EXPECT_EQ(concat_text(Text("x"), "=", std::string_view("1")), Text("x=1"));
}

TEST(Bytes, OperationsAndBounds) {
    EXPECT_EQ(bytes_length(blank_bytes(0)), 0);
    EXPECT_EQ(blank_bytes(3), Bytes(std::string_view("\0\0\0", 3)));
    // A negative length gives no bytes rather than an error.
    EXPECT_EQ(bytes_length(blank_bytes(-2)), 0);
    EXPECT_EQ(bytes_left(Bytes(std::string_view("abc")), 2), Bytes(std::string_view("ab")));
    EXPECT_EQ(bytes_left(Bytes(std::string_view("abc")), 9), Bytes(std::string_view("abc")));
    EXPECT_TRUE(bytes_left(Bytes(std::string_view("abc")), 0).empty());
    EXPECT_TRUE(concat_bytes(Bytes(), Bytes()).empty());
    EXPECT_EQ(concat_bytes(Bytes(std::string_view("a\0", 2)), Bytes(std::string_view("b"))),
              Bytes(std::string_view("a\0b", 3)));
    EXPECT_TRUE(bytes_equal(Bytes(), Bytes(std::string_view(""))));
    // Unlike Text, Bytes keeps a trailing zero, so "a" and "a" plus zero differ.
    EXPECT_FALSE(bytes_equal(Bytes(std::string_view("a")), Bytes(std::string_view("a\0", 2))));
    EXPECT_EQ(text_to_bytes(Text("hi")), Bytes(std::string_view("hi")));
}

TEST(Bytes, GrowingInPlaceKeepsTheBuffer) {
    Bytes body;
    body = concat_bytes(std::move(body), Bytes(std::string_view("abc")));
    const std::uint8_t* before = nullptr;
    for (int i = 0; i < 64; ++i) body = concat_bytes(std::move(body), Bytes(std::string_view("x")));
    // The address is read after the 64 appends have grown the buffer, so the last concat must
    // reuse that buffer for the check to hold.
    before = body.data();
    // Grown in place: moving the body through concat_bytes does not copy it.
    Bytes same = concat_bytes(std::move(body), Bytes());
    EXPECT_EQ(same.data(), before);
    // Three bytes from "abc" plus 64 single "x" bytes make 67.
    EXPECT_EQ(bytes_length(same), 67);
}

TEST(Bytes, GrowingByItsOwnBytes) {
    Bytes body(std::string_view("ab\0c", 4));
    body = concat_bytes(std::move(body), body);  // the growth moves the storage being read
    // The four original bytes appear twice, so the second operand is read as it was before the
    // append.
    EXPECT_EQ(body, Bytes(std::string_view("ab\0cab\0c", 8)));
}

TEST(Bytes, CopiesHoldTheirOwnBytes) {
    Bytes original(std::string_view("ab\0c", 4));
    Bytes copied(original);
    Bytes assigned;
    assigned = original;
    // The original is changed after both copies are made, so an equal copy shows it has its own
    // bytes.
    original.data()[0] = 'z';
    EXPECT_EQ(copied, Bytes(std::string_view("ab\0c", 4)));
    EXPECT_EQ(assigned, copied);
    const Bytes& same = assigned;
    // Assigning an object to itself through a reference must leave its bytes unchanged.
    assigned = same;
    EXPECT_EQ(assigned, copied);
    // The 'z' written into the original shows up in the result, so the spans are read at the time
    // of the call.
    EXPECT_EQ(concat_bytes({copied.span(), Bytes().span(), original.span()}), Bytes(std::string_view("ab\0czb\0c", 8)));
}

TEST(TextArray, AppendAndGet) {
    TextArray a;
    EXPECT_EQ(array_size(a), 0);
    array_append(a, Text("x"));
    array_append(a, Text(""));
    EXPECT_EQ(array_size(a), 2);
    // Indexes start at 1: the first member added is at 1 and the empty one at 2.
    EXPECT_EQ(array_get(a, 1), Text("x"));
    EXPECT_EQ(array_get(a, 2), Text(""));
}

using ArrayGetDeathTest = ::testing::Test;

TEST(ArrayGetDeathTest, OutOfRangeEndsWithStatus255AndTheFault) {
    const TextArray empty;
    // Below 1 is tested first: index 0 of an empty array is code 4.
    EXPECT_EXIT(array_get(empty, 0), ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "code: 4\n.*below 1");
    EXPECT_EXIT(array_get(empty, INT32_MIN), ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "code: 4");
    const TextArray two = split_text(Text("a;b"), Text(";"));
    // Splitting "a;b" gives two members, so 3 is above the range and ends with code 1.
    EXPECT_EXIT(array_get(two, 3), ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "code: 1\n.*above");
    EXPECT_EXIT(fatal_error("the window layout data could not be loaded"), ::testing::ExitedWithCode(FATAL_EXIT_STATUS),
                "run-time error occurred.\nthe window layout data could not be loaded");
}

bool box_on_stderr(const char* caption, const char* message) {
    // The regex below matches this exact format: caption and message joined by " | ".
    std::fprintf(stderr, "[box] %s | %s [closed]", caption, message);
    // A box is shown whole before it returns; standard error may be buffered
    // (it is on Windows), and the fatal end flushes nothing.
    std::fflush(stderr);
    return true;
}

// Returning false means the box could not be shown, which makes fatal_error write the text to
// standard error.
bool no_display(const char*, const char*) { return false; }

TEST(FatalErrorDeathTest, ShowsTheInstalledBoxOrFallsBackToStandardError) {
    EXPECT_EXIT(
        {
            install_error_box(box_on_stderr);
            fatal_runtime_error(1);
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS),
        "^\\[box\\] Error \\| A run-time error occurred.\nError code: 1\n"
        "An array index is above the array's defined range. \\[closed\\]$");
    // A box that cannot be shown leaves the same text on standard error.
    EXPECT_EXIT(
        {
            install_error_box(no_display);
            fatal_error("a platform function could not be bound");
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS),
        "^Error: A run-time error occurred.\na platform function could not be bound\n$");
}

TEST(FatalErrorDeathTest, EndsAtOnceWithoutExitHandlersDestructorsOrFlushes) {
    struct SaysWhenDestroyed {
        ~SaysWhenDestroyed() { std::fputs("destructor ran", stderr); }
    };
    const auto ends_abruptly = [] {
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);  // only a flush would show what follows
        std::fputs("buffered output", stderr);
        // The exit handler, the static object and the local object would each print "ran" if they
        // ran; the matcher below rejects any "ran".
        std::atexit([] { std::fputs("exit handler ran", stderr); });
        static SaysWhenDestroyed kept_until_exit;
        SaysWhenDestroyed in_scope;
        fatal_runtime_error(4);
    };
    using ::testing::HasSubstr;
    using ::testing::Not;
    EXPECT_EXIT(ends_abruptly(), ::testing::ExitedWithCode(FATAL_EXIT_STATUS),
                ::testing::AllOf(HasSubstr("Error code: 4\nAn array index is below 1."), Not(HasSubstr("buffered")),
                                 Not(HasSubstr("ran"))));
}

}  // namespace
}  // namespace vt

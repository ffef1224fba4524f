/*
 * Drives MainWindow and start_program against FakeWindowSystem. The fake records each call the
 * window makes and plays the user by sending presses, releases and activations into the
 * WindowEvents registered at creation. Windows are built from MAIN_LAYOUT with actions that only
 * count fetches and ends, so each test reads its outcome from those counts, the fake's call list
 * and the last presented frame. The first tests fix the 266 × 255 window at 100 %. The scaled ones
 * check that at any scale the window is its layout in device pixels while its zones stay in
 * logical ones.
 */
#include "shell/window/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "resources/builtin_data.h"
#include "shell/picbox/area_resample.h"
#include "shell/picbox/picture_decoder.h"
#include "shell/window/main_layout.h"
#include "shell/window/scaled_skin.h"
#include "shell/window/start_program.h"
#include "tests/shell/window/fake_window_system.h"
#include "tests/support/fatal_exit_status.h"

namespace vt {
namespace {

using testing::FakeWindowSystem;

// Tallies of the two WindowActions: the fetch handler and the end handler.
struct Counts {
    int refreshes = 0;
    int ends = 0;
};

// A built window on the fake system, with handlers that count.
struct Fixture {
    // Declared before window so that it and counts exist when window's initialiser uses them,
    // since members are built in declaration order.
    FakeWindowSystem system;
    Counts counts;
    // The lambdas capture this and reach counts through it, so they count into this Fixture only
    // while it lives where it was built.
    MainWindow window{system, *read_layout(MAIN_LAYOUT),
                      WindowActions{[this](MainWindow&) { ++counts.refreshes; }, [this] { ++counts.ends; }}};
    // Building in the constructor means each test starts from the state after create and show,
    // placed at (10, 20).
    Fixture() { EXPECT_TRUE(window.build(SKIN_PICTURE, std::nullopt, {10, 20})); }
};

TEST(MainWindow, BuildsHiddenThenShowsWithTheSkinBoxOnlyVisible) {
    Fixture f;
    ASSERT_TRUE(f.system.created);
    EXPECT_EQ(f.system.created->caption, "Vellumo-Tarnwick2019");
    EXPECT_EQ(f.system.created->width, 266);
    EXPECT_EQ(f.system.created->height, 255);
    EXPECT_EQ(f.system.created->position, (Point{10, 20}));
    // Build issues exactly create then show, with no present, resize or loop.
    EXPECT_EQ(f.system.calls, (std::vector<std::string>{"create", "show"}));
    ASSERT_NE(f.window.pic_box(SKIN_BOX_NAME), nullptr);
    ASSERT_NE(f.window.picture_frame(), nullptr);
    EXPECT_EQ(f.window.pic_box(CLOSE_ZONE_NAME), nullptr) << "a label is no picture box";
    EXPECT_TRUE(f.window.pic_box(SKIN_BOX_NAME)->visible());
    EXPECT_FALSE(f.window.picture_frame()->visible());
    EXPECT_EQ(f.counts.refreshes, 0) << "nothing fetches before the window is active";
}

TEST(MainWindow, FailsWhenTheWindowCannotBeCreated) {
    FakeWindowSystem system;
    system.creation_fails = true;
    MainWindow window(system, *read_layout(MAIN_LAYOUT), {});
    EXPECT_FALSE(window.build(SKIN_PICTURE, std::nullopt, {}));
    // The failed creation stops build at once, so show never follows.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"create"}));
}

// Only the first activation starts a fetch. The later activations, even after minimizing, must add
// none.
TEST(MainWindow, FirstActivationStartsOneRefreshPerRun) {
    Fixture f;
    f.window.activated();
    EXPECT_EQ(f.counts.refreshes, 1);
    // Restored from the taskbar, the window is activated again.
    f.window.set_window_state(WindowState::minimized);
    f.window.activated();
    f.window.activated();
    EXPECT_EQ(f.counts.refreshes, 1);
}

// Points are window pixels at 100 %. The touch zone is around (100, 100), close spans (250, 10) to
// (262, 32), minimize is near (220, 10), and the title band, the frame's top row and the bottom
// band drag.
TEST(MainWindow, TheZonesDoWhatTheirEventsSay) {
    struct Case {
        const char* what;
        Point press;
        Point release;
        int refreshes;
        int ends;
        bool minimized;
        bool moved;
    };
    // The rows show the rules. A touch press fetches on the press itself. Close and minimize act
    // on the release wherever the press began. A press that starts a drag reaches no zone.
    const Case cases[] = {
        {"press in the touch zone fetches", {100, 100}, {100, 100}, 1, 0, false, false},
        {"press and release in close ends on the release", {250, 10}, {250, 10}, 0, 1, false, false},
        {"press in touch, release in close ends", {100, 100}, {262, 32}, 1, 1, false, false},
        {"press in close, release outside does nothing", {250, 10}, {150, 10}, 0, 0, false, false},
        {"press in close, release in minimize minimizes", {250, 10}, {220, 10}, 0, 0, true, false},
        {"release in minimize minimizes", {220, 10}, {220, 10}, 0, 0, true, false},
        {"the frame's top row drags", {100, 34}, {100, 34}, 0, 0, false, true},
        {"the bottom band drags", {100, 240}, {100, 240}, 0, 0, false, true},
        {"the title band drags", {100, 10}, {100, 10}, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        // A fresh Fixture per case, because the counts and the call list accumulate.
        Fixture f;
        f.system.left_press(c.press);
        f.system.left_release(c.release);
        // True when the fake recorded that call at least once. "move" is recorded by left_press
        // when the window says the press moves it.
        const auto called = [&](const char* what) {
            return std::count(f.system.calls.begin(), f.system.calls.end(), what) > 0;
        };
        EXPECT_EQ(f.counts.refreshes, c.refreshes) << c.what;
        EXPECT_EQ(f.counts.ends, c.ends) << c.what;
        EXPECT_EQ(called("minimize"), c.minimized) << c.what;
        EXPECT_EQ(called("move"), c.moved) << c.what;
    }
}

TEST(MainWindow, OtherButtonsDoNothing) {
    Fixture f;
    // Right, middle and other buttons are tried at the touch, close, minimize and drag points.
    // They must neither fetch nor end, and must add no call after create and show.
    for (const MouseButton button : {MouseButton::right, MouseButton::middle, MouseButton::other}) {
        for (const Point at : {Point{100, 100}, Point{250, 10}, Point{220, 10}, Point{100, 240}}) {
            f.window.mouse_button(button, true, at, 0);
            f.window.mouse_button(button, false, at, 0);
        }
    }
    EXPECT_EQ(f.counts.refreshes, 0);
    EXPECT_EQ(f.counts.ends, 0);
    EXPECT_EQ(f.system.calls, (std::vector<std::string>{"create", "show"}));
}

// Clicks at 0 and 100 ms form a double click that fetches once. The third press, at 200 ms,
// fetches again.
TEST(MainWindow, DoubleClickInTheTouchZoneFetchesOnceAndATripleTwice) {
    Fixture f;
    for (std::uint32_t t : {0u, 100u}) {
        f.system.left_press({100, 100}, t);
        f.system.left_release({100, 100}, t + 50);
    }
    EXPECT_EQ(f.counts.refreshes, 1);
    f.system.left_press({100, 100}, 200);
    EXPECT_EQ(f.counts.refreshes, 2);
}

TEST(MainWindow, PaintsTheSkinAndThenTheFrameOverIt) {
    Fixture f;
    // With the frame hidden, the presented frame equals the skin box's own render. This is checked
    // at both corners, the centre and (250, 15).
    f.window.paint();
    ASSERT_TRUE(f.system.last_frame);
    const RgbaImage skin_only = *f.system.last_frame;
    ASSERT_EQ(skin_only.width, 266);
    ASSERT_EQ(skin_only.height, 255);
    const RgbaImage skin = f.window.pic_box(SKIN_BOX_NAME)->render();
    // The frame shows the skin box's pixels where it covers the window.
    for (const Point p : {Point{0, 0}, Point{133, 128}, Point{265, 254}, Point{250, 15}}) {
        // RGBA offset (y × width + x) × 4, using 266 for the window and the render's own width for
        // the skin.
        const std::size_t in_frame = (static_cast<std::size_t>(p.y) * 266 + static_cast<std::size_t>(p.x)) * 4;
        const std::size_t in_skin =
            (static_cast<std::size_t>(p.y) * static_cast<std::size_t>(skin.width) + static_cast<std::size_t>(p.x)) * 4;
        // Alpha is left out, so only the three colour channels must match.
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(skin_only.pixels[in_frame + ch], skin.pixels[in_skin + ch]);
    }
    // An empty frame, once shown, is a plain square in the button-face colour
    // over the artwork; its top row too.
    f.window.picture_frame()->set_visible(true);
    f.window.paint();
    // A reference into last_frame, which a later present would overwrite. No paint follows before
    // its last use.
    const RgbaImage& with_frame = *f.system.last_frame;
    // (40, 34) and (228, 222) are the frame's corners: 40 + 189 − 1 = 228 and 34 + 189 − 1 = 222,
    // the rectangle {40, 34, 189, 189}.
    for (const Point p : {Point{40, 34}, Point{228, 222}, Point{133, 128}}) {
        const std::size_t at = (static_cast<std::size_t>(p.y) * 266 + static_cast<std::size_t>(p.x)) * 4;
        EXPECT_EQ(with_frame.pixels[at], BUTTON_FACE.r);
        EXPECT_EQ(with_frame.pixels[at + 1], BUTTON_FACE.g);
        EXPECT_EQ(with_frame.pixels[at + 2], BUTTON_FACE.b);
    }
    // Just outside the frame the artwork stays.
    for (const Point p : {Point{39, 100}, Point{229, 100}, Point{100, 223}}) {
        // x = 39 and x = 229 sit just left and right of the frame, and y = 223 just below it.
        const std::size_t at = (static_cast<std::size_t>(p.y) * 266 + static_cast<std::size_t>(p.x)) * 4;
        EXPECT_EQ(with_frame.pixels[at], skin_only.pixels[at]);
    }
}

TEST(MainWindow, PictureBoxesReachTheWindowSystemThroughTheirHost) {
    Fixture f;
    const int before = f.system.repaint_requests;
    // A picture box's repaint request passes straight through to the window system.
    f.window.request_repaint();
    EXPECT_EQ(f.system.repaint_requests, before + 1);
    bool ran = false;
    f.window.run_later_on_window_thread(50, [&] { ran = true; });
    ASSERT_EQ(f.system.pending_tasks.size(), 1u);
    // The fake only queues the task and ignores the 50 ms delay. Running it here stands in for the
    // window thread.
    f.system.pending_tasks.front()();
    EXPECT_TRUE(ran);
}

TEST(StartProgram, EntersTheExecutableFolderCentresTheWindowAndReturnsZero) {
    // The working directory is saved here and restored right after start_program, so the change of
    // folder does not leak into later tests.
    const std::filesystem::path before = std::filesystem::current_path();
    FakeWindowSystem system;
    system.folder = ::testing::TempDir();
    system.screen = ScreenSize{1025, 769};
    bool activated_in_loop = false;
    // user runs inside run_event_loop, so the activation arrives while the loop runs, after create
    // and show.
    system.user = [&] {
        system.events->activated();
        activated_in_loop = true;
    };
    int refreshes = 0;
    // start_program must return 0 once the loop returns.
    EXPECT_EQ(start_program(system, MAIN_LAYOUT, {[&](MainWindow&) { ++refreshes; }, [] {}}), 0);
    const std::filesystem::path now = std::filesystem::current_path();
    std::filesystem::current_path(before);
    // The folder comes with its trailing separator; Windows (under Wine at
    // least) takes such a name as no match for the folder itself.
    std::filesystem::path folder(system.folder);
    // A trailing separator leaves an empty filename, so parent_path drops it before comparing.
    if (!folder.has_filename()) folder = folder.parent_path();
    EXPECT_TRUE(std::filesystem::equivalent(now, folder));
    ASSERT_TRUE(system.created);
    EXPECT_EQ(system.created->position, (Point{379, 257})) << "(1025 - 266) / 2, (769 - 255) / 2";
    // At 100 % start_program hands the window a 48 × 48 icon.
    ASSERT_TRUE(system.created->icon);
    EXPECT_EQ(system.created->icon->width, 48);
    EXPECT_EQ(system.created->icon->height, 48);
    // Exactly create, show and loop, in that order.
    EXPECT_EQ(system.calls, (std::vector<std::string>{"create", "show", "loop"}));
    EXPECT_TRUE(activated_in_loop);
    EXPECT_EQ(refreshes, 1);
}

// A window at a display scale, built the way start-up builds it.
struct ScaledFixture {
    // scale is declared before window, so it is set from factor before window's initialiser reads
    // it. Build then uses the skin chosen for that scale.
    explicit ScaledFixture(double factor) : scale(factor) {
        EXPECT_TRUE(window.build(skin_for_scale(scale), std::nullopt, {0, 0}));
    }
    DisplayScale scale;
    FakeWindowSystem system;
    Counts counts;
    // Passes the DisplayScale as the last argument, which Fixture leaves out.
    MainWindow window{system, *read_layout(MAIN_LAYOUT),
                      WindowActions{[this](MainWindow&) { ++counts.refreshes; }, [this] { ++counts.ends; }}, scale};
};

// Decodes frame 0 at the decoder's own size, giving the reference image that the painted frames
// are compared against.
RgbaImage decoded(std::span<const std::uint8_t> png) {
    auto decoder = open_picture(png);
    EXPECT_TRUE(decoder);
    return std::move(decoder.value()->frame(0, decoder.value()->size()).value().image);
}

TEST(MainWindowScaled, IsItsLayoutInDevicePixelsWithTheZonesInLogicalOnes) {
    ScaledFixture f(2);
    ASSERT_TRUE(f.system.created);
    // At 200 % the window is 532 × 510 device pixels.
    EXPECT_EQ(f.system.created->width, 532);
    EXPECT_EQ(f.system.created->height, 510);
    // The frame's 189 logical pixels become 378 device pixels.
    EXPECT_EQ(f.window.picture_frame()->width(), 378);
    // Device points: logical (100, 100) fetches, (250, 16) closes on the
    // release, (262, 32) is the close zone's last pixel and (125, 8), where
    // a 100 % window's close zone lay, is title band that drags.
    f.system.left_press({201, 201});
    // Device (201, 201) floors to logical (100, 100) in the touch zone, so the press fetches.
    EXPECT_EQ(f.counts.refreshes, 1);
    // (500, 32) is logical (250, 16), inside the close zone, so this release ends even though the
    // press was in the touch zone.
    f.system.left_release({500, 32});
    EXPECT_EQ(f.counts.ends, 1);
    // Device (250, 16) is logical (125, 8), in the title band. The press starts a move, and the
    // release after it ends nothing.
    f.system.left_press({250, 16});
    f.system.left_release({250, 16});
    EXPECT_EQ(f.counts.ends, 1);
    EXPECT_EQ(std::count(f.system.calls.begin(), f.system.calls.end(), "move"), 1);
    // A release alone at (525, 65), which is logical (262, 32), the close zone's last pixel, ends
    // a second time.
    f.system.left_release({525, 65});
    EXPECT_EQ(f.counts.ends, 2);
    f.system.left_release({526, 66});
    EXPECT_EQ(f.counts.ends, 2) << "logical (263, 33) lies outside the close zone";
}

TEST(MainWindowScaled, BetweenDrawnScalesTheNextLargerSkinIsShrunkToTheWindow) {
    // 1.25 has no drawn skin, so the 150 % skin is area-resampled to 333 × 319: 266 × 1.25 = 332.5
    // rounds up to 333, and 255 × 1.25 = 318.75 rounds to 319.
    ScaledFixture f(1.25);
    EXPECT_EQ(f.system.created->width, 333);
    EXPECT_EQ(f.system.created->height, 319);
    f.window.paint();
    ASSERT_TRUE(f.system.last_frame);
    const RgbaImage expected = area_resample(decoded(SKIN_PICTURE_150), 333, 319);
    EXPECT_EQ(f.system.last_frame->width, 333);
    EXPECT_EQ(f.system.last_frame->height, 319);
    EXPECT_EQ(f.system.last_frame->pixels, expected.pixels);

    // At a drawn scale the skin is shown as drawn.
    ScaledFixture drawn(3);
    // 3 is a drawn scale, so the 300 % skin is presented unchanged.
    drawn.window.paint();
    EXPECT_EQ(drawn.system.last_frame->pixels, decoded(SKIN_PICTURE_300).pixels);
}

// Moved to a display of another scale, the window becomes the window made
// there: its size, the skin of that scale, the picture fitted anew and the
// zones at their new device positions. Back at 100 % every pixel is as before.
TEST(MainWindowScaled, MovedToAnotherScaleItBecomesTheWindowMadeThere) {
    const Bytes picture(SKIN_PICTURE_300);
    // Puts the picture in the frame, shows the frame, paints, and returns a copy of what was
    // presented.
    const auto frame_with_picture = [&](ScaledFixture& f) {
        f.window.picture_frame()->set_picture(picture);
        f.window.picture_frame()->set_visible(true);
        f.window.paint();
        return *f.system.last_frame;
    };
    // moved starts at 100 % and is rescaled in turn. For each factor, a window made at that factor
    // supplies the expected frame, and the last step back to 1.0 must match a fresh 100 % window.
    ScaledFixture moved(1);
    frame_with_picture(moved);
    for (const double factor : {2.0, 1.25, 3.0, 1.0}) {
        ScaledFixture made(factor);
        const RgbaImage expected = frame_with_picture(made);
        // scale_changed is the event a move to another display delivers. After it, the size and
        // every painted pixel must match made's.
        moved.window.scale_changed(factor);
        EXPECT_EQ(moved.system.created->width, made.system.created->width) << factor;
        EXPECT_EQ(moved.system.created->height, made.system.created->height) << factor;
        moved.window.paint();
        EXPECT_EQ(moved.system.last_frame->width, expected.width) << factor;
        EXPECT_EQ(moved.system.last_frame->pixels, expected.pixels) << factor;
    }
    // Back at 2, so the zone checks below run in 200 % device points.
    moved.window.scale_changed(2);
    moved.system.left_press({201, 201});
    EXPECT_EQ(moved.counts.refreshes, 1) << "logical (100, 100) at 200 %";
    moved.system.left_release({500, 32});
    EXPECT_EQ(moved.counts.ends, 1) << "logical (250, 16) at 200 %";
    // Resizes so far, as a baseline: a scale that rounds to the current quarter must add none.
    const auto resizes = std::count(moved.system.calls.begin(), moved.system.calls.end(), "resize");
    moved.window.scale_changed(2.1);
    EXPECT_EQ(std::count(moved.system.calls.begin(), moved.system.calls.end(), "resize"), resizes)
        << "the same scale to the quarter changes nothing";
}

// Made on a display of another scale than the desktop's (Windows reads the
// window's own), the window is built for that one, with its skin.
TEST(MainWindowScaled, MadeOnADisplayOfAnotherScaleItIsBuiltForThatScale) {
    FakeWindowSystem system;
    // The fake reports this scale from inside create_window, so the change arrives while build is
    // still running.
    system.window_scale = 2;
    MainWindow window(system, *read_layout(MAIN_LAYOUT), {});
    // Built with the 100 % skin, the window must still end up 532 device pixels wide and paint
    // exactly like a window built at 200 %.
    ASSERT_TRUE(window.build(SKIN_PICTURE, std::nullopt, {0, 0}));
    EXPECT_EQ(window.device_width(), 532);
    window.paint();
    ScaledFixture made(2);
    made.window.paint();
    EXPECT_EQ(system.last_frame->pixels, made.system.last_frame->pixels);
}

// Where the window system works in logical pixels (Wayland), the window is
// made 266 x 255 of them and drawn at the output's scale; the points it
// reports are the zones' own, divided by nothing.
TEST(MainWindowScaled, InLogicalPixelsTheWindowIsDrawnAtTheOutputsScaleAndHitAsReported) {
    FakeWindowSystem system;
    // The window system now takes logical sizes and reports points unscaled. window_scale still
    // delivers 2 through the creation event.
    system.logical_pixels = true;
    system.window_scale = 2;
    Counts counts;
    MainWindow window(system, *read_layout(MAIN_LAYOUT),
                      WindowActions{[&](MainWindow&) { ++counts.refreshes; }, [&] { ++counts.ends; }});
    ASSERT_TRUE(window.build(SKIN_PICTURE, std::nullopt, {0, 0}));
    EXPECT_EQ(system.created->logical_width, 266);
    EXPECT_EQ(system.created->logical_height, 255);
    window.paint();
    ScaledFixture made(2);
    made.window.paint();
    // The presented frame is in device pixels at the output's scale, identical to a 200 %
    // window's.
    EXPECT_EQ(system.last_frame->width, 532);
    EXPECT_EQ(system.last_frame->pixels, made.system.last_frame->pixels);

    // (100, 100) is taken as reported, so it lands in the touch zone.
    system.left_press({100, 100});
    system.left_release({100, 100});
    EXPECT_EQ(counts.refreshes, 1);
    // Divided by the scale, (250, 16) and (262, 32) would be title band.
    for (const Point close : {Point{250, 16}, Point{262, 32}}) {
        system.left_press(close);
        system.left_release(close);
    }
    // Both close points end, and neither starts a move.
    EXPECT_EQ(counts.ends, 2);
    EXPECT_EQ(std::count(system.calls.begin(), system.calls.end(), "move"), 0);
}

TEST(StartProgram, CentresTheScaledWindowOnTheScreensDevicePixels) {
    FakeWindowSystem system;
    system.screen = ScreenSize{1025, 769};
    // A desktop scale of 2 doubles the window to 532 × 510, and centring uses those device sizes
    // on the 1025 × 769 screen.
    system.scale = 2;
    EXPECT_EQ(start_program(system, MAIN_LAYOUT, {[](MainWindow&) {}, [] {}}), 0);
    ASSERT_TRUE(system.created);
    EXPECT_EQ(system.created->width, 532);
    EXPECT_EQ(system.created->position, (Point{246, 129})) << "(1025 - 532) / 2, (769 - 510) / 2";
}

// The window's icon is 48 logical pixels: drawn at that size where there is
// a drawing, else shrunk from the next larger one; at 100 % the artwork itself.
TEST(StartProgram, GivesTheWindowItsIconAtTheScalesSize) {
    // 48 × 1.25 = 60 is shrunk from a larger drawing; 48, 96 and 144 are 48 at 1, 2 and 3.
    const struct {
        double scale;
        int size;
    } cases[] = {{1, 48}, {1.25, 60}, {2, 96}, {3, 144}};
    for (const auto& c : cases) {
        FakeWindowSystem system;
        system.scale = c.scale;
        start_program(system, MAIN_LAYOUT, {[](MainWindow&) {}, [] {}});
        ASSERT_TRUE(system.created && system.created->icon) << c.scale;
        EXPECT_EQ(system.created->icon->width, c.size) << c.scale;
        EXPECT_EQ(system.created->icon->height, c.size) << c.scale;
        // At 100 % the icon is WINDOW_ICON, decoded and left unchanged.
        if (c.scale == 1) {
            EXPECT_EQ(system.created->icon->pixels, decoded(WINDOW_ICON).pixels);
        }
        // pixels[3] is the alpha byte of pixel (0, 0).
        EXPECT_EQ(system.created->icon->pixels[3], 0) << c.scale << ": the transparent corner stays so";
    }
}

TEST(StartProgramDeathTest, UnreadableLayoutOrWindowEndsWithStatus255) {
    // The threadsafe style runs each death test in a fresh run of the test binary rather than a
    // fork of the current state. Each block must exit with FATAL_EXIT_STATUS and print the
    // message.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A single row that names the window itself as a picture box, which start_program must reject
    // as a layout.
    const LayoutRow broken[] = {{"MainWindow", ControlKind::pic_box, "", 0, 0, 266, 255, true}};
    EXPECT_EXIT(
        {
            FakeWindowSystem system;
            start_program(system, broken, {});
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "window layout data could not be loaded");
    EXPECT_EXIT(
        {
            FakeWindowSystem system;
            system.creation_fails = true;
            start_program(system, MAIN_LAYOUT, {});
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "start-up window could not be loaded");
    // With no primary screen size, start-up fails with the same message as a failed window
    // creation.
    EXPECT_EXIT(
        {
            FakeWindowSystem system;
            system.screen.reset();
            start_program(system, MAIN_LAYOUT, {});
        },
        ::testing::ExitedWithCode(FATAL_EXIT_STATUS), "start-up window could not be loaded");
}

}  // namespace
}  // namespace vt

/*
 * Checks how MouseFilter turns left presses and releases on the main layout into control events or
 * window moves, and which control events EventTable gives a handler. Each case builds a fresh
 * MouseFilter over the one shared parsed layout and passes it a visibility vector indexed like the
 * layout's controls. A press either moves the window, in which case left_pressed delivers nothing,
 * or delivers an event that names a control. The double-click cases feed one filter a timed
 * sequence of presses, and window_moved is shown to break that sequence.
 */
#include "shell/window/mouse_filter.h"

#include <gtest/gtest.h>

#include "shell/window/control_at.h"
#include "shell/window/event_table.h"
#include "shell/window/main_layout.h"

namespace vt {
namespace {

// The layout is parsed from MAIN_LAYOUT once and shared by every test; the dereference assumes
// read_layout succeeds.
const WindowLayout& main_layout() {
    static const WindowLayout layout = *read_layout(MAIN_LAYOUT);
    return layout;
}

// Every control is visible except the picture frame, which follows frame_visible; the vector's
// indices are the layout's control indices, the same ones find returns.
std::vector<bool> visible_controls(bool frame_visible) {
    std::vector<bool> visible(main_layout().controls.size(), true);
    visible[static_cast<std::size_t>(main_layout().find(PICTURE_FRAME_NAME))] = frame_visible;
    return visible;
}

// What a left press and a left release at a point of the window do.
TEST(MouseFilter, ZonesHoldToThePixel) {
    constexpr std::string_view MOVES = "moves the window";
    constexpr std::string_view NOTHING = "nothing";
    // A release at a point is reported separately from the press, because a press on the skin box
    // drags while its release still reaches the skin box.
    struct Case {
        Point at;
        std::string_view press;    // the control it reaches, MOVES or NOTHING
        std::string_view release;  // the control it reaches or NOTHING
    };
    // The close zone covers x 239 to 262 and y 1 to 32, the minimize zone x 208 to 231, and the
    // touch zone x 0 to 263 and y 35 to 223; the window spans x 0 to 265 and y 0 to 254, so x 266,
    // y 255 and x -1 reach nothing.
    const Case cases[] = {
        // The close zone's corners, and just outside each edge.
        {{239, 1}, CLOSE_ZONE_NAME, CLOSE_ZONE_NAME},
        {{262, 1}, CLOSE_ZONE_NAME, CLOSE_ZONE_NAME},
        {{239, 32}, CLOSE_ZONE_NAME, CLOSE_ZONE_NAME},
        {{262, 32}, CLOSE_ZONE_NAME, CLOSE_ZONE_NAME},
        {{238, 10}, MOVES, SKIN_BOX_NAME},
        {{263, 10}, MOVES, SKIN_BOX_NAME},
        {{250, 0}, MOVES, SKIN_BOX_NAME},
        {{250, 33}, MOVES, SKIN_BOX_NAME},
        // The minimize zone's corners, and just outside.
        {{208, 1}, MINIMIZE_ZONE_NAME, MINIMIZE_ZONE_NAME},
        {{231, 1}, MINIMIZE_ZONE_NAME, MINIMIZE_ZONE_NAME},
        {{208, 32}, MINIMIZE_ZONE_NAME, MINIMIZE_ZONE_NAME},
        {{231, 32}, MINIMIZE_ZONE_NAME, MINIMIZE_ZONE_NAME},
        {{207, 10}, MOVES, SKIN_BOX_NAME},
        {{232, 10}, MOVES, SKIN_BOX_NAME},
        // The touch zone's corners, and just outside.
        {{0, 35}, TOUCH_ZONE_NAME, TOUCH_ZONE_NAME},
        {{263, 35}, TOUCH_ZONE_NAME, TOUCH_ZONE_NAME},
        {{0, 223}, TOUCH_ZONE_NAME, TOUCH_ZONE_NAME},
        {{263, 223}, TOUCH_ZONE_NAME, TOUCH_ZONE_NAME},
        {{100, 100}, TOUCH_ZONE_NAME, TOUCH_ZONE_NAME},
        {{264, 100}, MOVES, SKIN_BOX_NAME},
        {{100, 224}, MOVES, SKIN_BOX_NAME},
        // The frame's top row, the title band and the bottom band drag.
        {{100, 34}, MOVES, SKIN_BOX_NAME},
        {{100, 10}, MOVES, SKIN_BOX_NAME},
        {{100, 240}, MOVES, SKIN_BOX_NAME},
        // The window's own corners, and outside it.
        {{0, 0}, MOVES, SKIN_BOX_NAME},
        {{265, 254}, MOVES, SKIN_BOX_NAME},
        {{266, 100}, NOTHING, NOTHING},
        {{100, 255}, NOTHING, NOTHING},
        {{-1, 100}, NOTHING, NOTHING},
    };
    // Each case runs with the frame both hidden and shown; the only difference expected is the
    // release on row 34.
    for (const bool frame_visible : {false, true}) {
        const std::vector<bool> visible = visible_controls(frame_visible);
        for (const Case& c : cases) {
            // A fresh filter per case keeps an earlier press from turning this one into a
            // double-click.
            MouseFilter filter(main_layout());
            const auto press = filter.left_pressed(visible, c.at, 0);
            const auto release = filter.left_released(visible, c.at);
            std::string_view pressed = NOTHING;
            // A press counts as a move only when left_press_moves_window says so, and then
            // left_pressed must have returned no delivery.
            if (filter.left_press_moves_window(visible, c.at)) {
                pressed = MOVES;
                EXPECT_FALSE(press) << "a press that moves the window is not delivered";
            } else if (press) {
                EXPECT_EQ(press->event, ControlEvent::left_pressed);
                pressed = main_layout().controls[static_cast<std::size_t>(press->control)].name;
            }
            std::string_view released = NOTHING;
            if (release) released = main_layout().controls[static_cast<std::size_t>(release->control)].name;
            // With the frame shown, its top row is the frame's, and still drags.
            std::string_view expected_release = c.release;
            // The frame is taken to occupy row 34 from x 40 to 228, so {100, 34} releases onto the
            // frame when it is shown, while its press still moves the window.
            if (frame_visible && c.at.y == 34 && c.at.x >= 40 && c.at.x <= 228) expected_release = PICTURE_FRAME_NAME;
            EXPECT_EQ(pressed, c.press) << c.at.x << "," << c.at.y << " frame visible " << frame_visible;
            EXPECT_EQ(released, expected_release) << c.at.x << "," << c.at.y << " frame visible " << frame_visible;
        }
    }
}

TEST(MouseFilter, HiddenParentHidesItsChildren) {
    std::vector<bool> visible = visible_controls(true);
    visible[static_cast<std::size_t>(main_layout().find(SKIN_BOX_NAME))] = false;
    // With the skin box hidden, the touch zone at 100,100 goes with it and the point falls to
    // control 0, the window itself, yet the close zone still answers at 250,10.
    EXPECT_EQ(control_at(main_layout(), visible, {100, 100}), 0) << "the bare window";
    EXPECT_EQ(control_at(main_layout(), visible, {250, 10}), main_layout().find(CLOSE_ZONE_NAME));
    // The bare window drags too.
    EXPECT_TRUE(MouseFilter(main_layout()).left_press_moves_window(visible, {100, 100}));
}

// A second press counts as a double-click when it lands on the same control within 500 ms (1500
// counts, 1501 does not) and less than 5 px away on each axis (4 counts, 5 does not). The press
// after a double-click starts a new sequence. Across the wrap, 0x10 minus 0xFFFFFF00 in unsigned
// arithmetic is 0x110, or 272 ms. 230,10 is the minimize zone and 240,10 the close zone. 231,35 is
// only 3 px from 231,32 but lies in the touch zone.
TEST(MouseFilter, SecondPressOnTheSameControlWithinTimeAndDistanceIsADoubleClick) {
    const std::vector<bool> visible = visible_controls(false);
    struct Press {
        Point at;
        std::uint32_t time_ms;
        ControlEvent expected;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
    };
    constexpr auto P = ControlEvent::left_pressed;
    constexpr auto D = ControlEvent::double_clicked;
    const Case cases[] = {
        {"quick second press", {{{100, 100}, 1000, P}, {{100, 100}, 1500, D}}},
        {"too late", {{{100, 100}, 1000, P}, {{100, 100}, 1501, P}}},
        {"4 px away in both directions", {{{100, 100}, 1000, P}, {{104, 96}, 1100, D}}},
        {"5 px away", {{{100, 100}, 1000, P}, {{105, 100}, 1100, P}}},
        {"5 px away vertically", {{{100, 100}, 1000, P}, {{100, 105}, 1100, P}}},
        {"a triple click is a double-click and a press",
         {{{100, 100}, 0, P}, {{100, 100}, 100, D}, {{100, 100}, 200, P}}},
        {"four quick presses are two double-clicks",
         {{{100, 100}, 0, P}, {{100, 100}, 100, D}, {{100, 100}, 200, P}, {{100, 100}, 300, D}}},
        {"another control between", {{{230, 10}, 0, P}, {{240, 10}, 100, P}, {{230, 10}, 200, P}}},
        {"near but on another control", {{{231, 32}, 0, P}, {{231, 35}, 100, P}}},
        {"across the clock's wrap", {{{100, 100}, 0xFFFFFF00u, P}, {{100, 100}, 0x10u, D}}},
        {"a press that dragged breaks the sequence", {{{100, 100}, 0, P}, {{100, 10}, 50, P}, {{100, 100}, 100, P}}},
    };
    for (const Case& c : cases) {
        MouseFilter filter(main_layout());
        for (const Press& p : c.presses) {
            const auto delivery = filter.left_pressed(visible, p.at, p.time_ms);
            // A press in the title band, such as 100,10, drags and delivers nothing, but it still
            // resets the sequence, so the third press is a plain press.
            if (!delivery) continue;  // the drag press
            EXPECT_EQ(delivery->event, p.expected) << c.what << " at " << p.time_ms;
        }
    }
}

// A move the window system reports through window_moved, between two quick presses on the same
// spot, makes the second a plain press.
TEST(MouseFilter, MoveStartedByTheWindowSystemBreaksTheSequence) {
    const std::vector<bool> visible = visible_controls(false);
    MouseFilter filter(main_layout());
    filter.left_pressed(visible, {100, 100}, 0);
    filter.window_moved();
    EXPECT_EQ(filter.left_pressed(visible, {100, 100}, 100)->event, ControlEvent::left_pressed);
}

// Each listed control and event pair must map to exactly the handler shown, with Handler::none for
// the events that have no handler.
TEST(EventTable, OnlyTheListedEventsHaveHandlers) {
    struct Case {
        std::string_view control;
        ControlEvent event;
        Handler handler;
    };
    const Case cases[] = {
        {MAIN_WINDOW_NAME, ControlEvent::first_activated, Handler::start_refresh},
        {MAIN_WINDOW_NAME, ControlEvent::created, Handler::none},
        {CLOSE_ZONE_NAME, ControlEvent::left_released, Handler::terminate_process},
        {CLOSE_ZONE_NAME, ControlEvent::left_pressed, Handler::none},
        {MINIMIZE_ZONE_NAME, ControlEvent::left_released, Handler::minimize_window},
        {MINIMIZE_ZONE_NAME, ControlEvent::double_clicked, Handler::none},
        {TOUCH_ZONE_NAME, ControlEvent::left_pressed, Handler::start_refresh},
        {TOUCH_ZONE_NAME, ControlEvent::double_clicked, Handler::none},
        {TOUCH_ZONE_NAME, ControlEvent::left_released, Handler::none},
        {PICTURE_FRAME_NAME, ControlEvent::left_pressed, Handler::none},
        {SKIN_BOX_NAME, ControlEvent::left_released, Handler::none},
    };
    // handler_for is looked up by control name, not by index.
    for (const Case& c : cases) EXPECT_EQ(handler_for(c.control, c.event), c.handler) << c.control;
}

}  // namespace
}  // namespace vt

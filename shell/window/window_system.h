// What the window needs from the platform's window system: one top-level
// window, its input, its framebuffer, timers and a thread-safe wake-up. A
// real backend and a fake one for tests implement it.
//
// What a backend must do (the SDL backend does all of it):
//  [x] a borderless window with a taskbar button, caption, icon and the
//      program's window class ("Vellumo-Tarnwick"), placed where it is told
//  [x] left presses that move the window: natively through the window
//      manager where there is one, by following the pointer where there is
//      none
//  [x] minimize to the taskbar button, and restore from it
//  [x] activation reported once the window becomes the active one, with or
//      without a window manager
//  [x] repaint requests and delayed tasks from any thread, run on the
//      window's thread
//  [x] the desktop's scale: Xft.dpi and GDK_SCALE on X11
//  [x] the desktop's scale on Windows: the window's DPI, followed when the
//      window moves to a monitor of another scale
//  [x] Wayland: the window sized and its input reported in logical pixels,
//      drawn at the output's scale, followed when it moves to an output of
//      another scale
//  [x] an error box function for core's install_error_box, safe from any thread,
//      with or without a window, owner-less and waited for
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/picbox/pixels.h"
#include "shell/window/geometry.h"

namespace vt {

enum class MouseButton { left, middle, right, other };

// What the window system reports, on the window's thread; points are in
// the client area's device pixels, or its logical ones where the window
// system works in those (WindowSystem::works_in_logical_pixels).
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // Asked for each left press before it is delivered: true makes the
    // window system move the window with the pointer until the button goes
    // up, and the press is then not delivered.
    virtual bool left_press_moves_window(Point at) = 0;
    // A press started such a move.
    virtual void window_move_started() = 0;
    // A button went down or up at `at` (client coordinates), at `time_ms` on
    // a wrapping millisecond clock.
    virtual void mouse_button(MouseButton button, bool pressed, Point at, std::uint32_t time_ms) = 0;
    // The window became the active window.
    virtual void activated() = 0;
    // The window's pixels are needed (exposed, or a repaint was asked for).
    virtual void paint() = 0;
    // The window is on a display of another scale than it was made for
    // (device pixels per logical pixel), as it was made or moved there.
    virtual void scale_changed(double factor) = 0;
};

struct WindowSettings {
    std::string caption;  // UTF-8; ASCII for this window
    Point position;       // of the client area on the screen
    int width = 0;        // device pixels
    int height = 0;
    // The same size in logical pixels, for a window system that works in them.
    int logical_width = 0;
    int logical_height = 0;
    std::optional<RgbaImage> icon;  // large and small icon
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The folder that holds the executable, or empty when it is unknown.
    virtual std::string executable_folder() = 0;
    // The primary screen's size in device pixels, or nothing when there is
    // no screen.
    virtual std::optional<ScreenSize> primary_screen_size() = 0;
    // Device pixels per logical pixel, as the desktop sets its scale; 1 when
    // it cannot be read.
    virtual double display_scale() = 0;

    // Creates the one top-level window, hidden: no border or title bar, a
    // taskbar button with the caption and icon, not kept on top, the arrow
    // pointer. False when it cannot be created. `events` must outlive it.
    virtual bool create_window(const WindowSettings& settings, WindowEvents& events) = 0;
    virtual void show_window() = 0;
    // Minimizes the window to its taskbar button when it is shown.
    virtual void minimize_window() = 0;
    // Whether the window's size and the points it reports are in logical
    // pixels, the window system itself drawing the window at its display's
    // scale and telling it through WindowEvents::scale_changed (Wayland).
    // Otherwise both are in device pixels. Known once the window is made.
    virtual bool works_in_logical_pixels() const = 0;
    // Gives the client area this size in device pixels, its top-left corner
    // staying where it is. A window system that works in logical pixels
    // keeps the logical size and follows the display's scale on its own.
    virtual void resize_window(int width, int height) = 0;
    // Puts a frame of the client area's size in device pixels on the screen.
    virtual void present(const RgbaImage& frame) = 0;
    // Delivers events until the window is closed through the window system's
    // close command, which destroys it; then returns.
    virtual void run_event_loop() = 0;

    // Any thread: soon calls WindowEvents::paint on the window's thread.
    virtual void request_repaint() = 0;
    // Any thread: runs `task` on the window's thread after `delay_ms`.
    virtual void run_later(int delay_ms, std::function<void()> task) = 0;
};

}  // namespace vt

// MainWindow: the one top-level window with its controls, built from the
// layout. It turns the window system's input into the controls' events and
// paints the controls into the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "shell/picbox/pic_box.h"
#include "shell/window/display_scale.h"
#include "shell/window/event_table.h"
#include "shell/window/first_activation.h"
#include "shell/window/mouse_filter.h"
#include "shell/window/window_layout.h"
#include "shell/window/window_system.h"

namespace vt {

class MainWindow;

// What the controls' handlers do beyond the window itself. Each runs on the
// window's thread and returns at once.
struct WindowActions {
    // Starts fetching a new picture into the picture frame; unset, nothing.
    std::function<void(MainWindow&)> start_refresh;
    // Ends the program at once.
    std::function<void()> end_program;
};

// The one state a caller sets; the window opens centred on its own.
enum class WindowState { minimized };

class MainWindow final : public WindowEvents, public PicBoxHost {
public:
    // `scale` maps the layout's logical pixels to the screen's: the window,
    // its boxes and their pictures are that many times larger, and input
    // comes back to logical pixels before it meets the zones.
    MainWindow(WindowSystem& system, WindowLayout layout, WindowActions actions, DisplayScale scale = DisplayScale{});
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The window's size on the screen, in device pixels.
    int device_width() const noexcept;
    int device_height() const noexcept;

    // Creates the window hidden at `position` (device pixels), creates and stacks the
    // controls, shows those visible at start, fires the created event and
    // shows the window. False when the window cannot be created.
    // `skin` is drawn for the scale, or for a larger one (then shrunk).
    bool build(std::span<const std::uint8_t> skin, std::optional<RgbaImage> icon, Point position);

    // The picture box named `name`, or null. Its operations are safe from
    // any thread.
    PicBox* pic_box(std::string_view name) noexcept;
    // The picture frame 福框, where fetched pictures go (null only for a
    // layout without one).
    PicBox* picture_frame() noexcept;

    // Minimizes the window when it is shown; nothing else.
    void set_window_state(WindowState state);

    // WindowEvents
    bool left_press_moves_window(Point at) override;
    void window_move_started() override;
    void mouse_button(MouseButton button, bool pressed, Point at, std::uint32_t time_ms) override;
    void activated() override;
    void paint() override;
    // Rebuilds the window at the new scale: its size, its boxes, the skin
    // drawn for that scale and the picture fitted anew; the zones stay.
    void scale_changed(double factor) override;

    // PicBoxHost
    void request_repaint() override;
    void run_later_on_window_thread(int delay_ms, std::function<void()> tick) override;

private:
    std::vector<bool> visibility() const;
    // A point the window system reported, in the layout's logical pixels.
    Point logical_point(Point at) const;
    void fire(int control, ControlEvent event);
    // The box of `control` (a picture box) at the current scale, holding the
    // skin if it starts with it.
    std::unique_ptr<PicBox> make_box(int control, std::span<const std::uint8_t> skin);

    WindowSystem& system_;
    const WindowLayout layout_;
    DisplayScale scale_;          // window thread only, as is what follows from it
    WindowLayout device_layout_;  // layout_ in device pixels, for painting
    WindowActions actions_;
    std::vector<std::unique_ptr<PicBox>> boxes_;  // by control; null for the others
    std::vector<bool> labels_shown_;              // by control; window thread only
    MouseFilter filter_{layout_};
    FirstActivation first_activation_;
};

}  // namespace vt

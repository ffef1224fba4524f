/*
 * Holds the logical layout, a copy scaled to device pixels, one PicBox per picture-box control and
 * a shown flag per label. build creates the native window, then the boxes in creation order, shows
 * those visible at start and fires the window's created event. Mouse input is brought to logical
 * pixels and run through the mouse filter, whose deliveries fire handlers chosen by control name
 * and event. Painting composes the device layout; a scale change rebuilds it, resizes the window
 * and replaces or resizes the boxes.
 */
#include "shell/window/main_window.h"

#include <algorithm>
#include <utility>

#include "shell/window/compose_frame.h"
#include "shell/window/main_layout.h"
#include "shell/window/scaled_skin.h"

namespace vt {

namespace {

// The caption names the taskbar button; the window draws no title bar.
constexpr const char* MAIN_WINDOW_CAPTION = "Vellumo-Tarnwick2019";

// Linear lookup by name; null for a box with no setting, which make_box treats as fit with no
// picture.
const PicBoxSetting* setting_for(std::string_view name) {
    const auto found = std::find_if(PIC_BOX_SETTINGS.begin(), PIC_BOX_SETTINGS.end(),
                                    [&](const PicBoxSetting& s) { return s.name == name; });
    return found == PIC_BOX_SETTINGS.end() ? nullptr : &*found;
}

// The same controls with their bounds and visible areas in device pixels.
WindowLayout in_device_pixels(const WindowLayout& layout, const DisplayScale& scale) {
    // Only bounds and visible areas change. Each field is scaled on its own, so at 1.5 a box at x
    // 3, width 5 becomes x 5, width 8.
    WindowLayout device = layout;
    for (ControlLayout& control : device.controls) {
        control.bounds = scale.device(control.bounds);
        control.visible_area = scale.device(control.visible_area);
    }
    return device;
}

}  // namespace

// device_layout_ is built from layout_ and scale_, which the member order initialises before it;
// boxes_ and labels_shown_ get one slot per control.
MainWindow::MainWindow(WindowSystem& system, WindowLayout layout, WindowActions actions, DisplayScale scale)
    : system_(system), layout_(std::move(layout)), scale_(scale), device_layout_(in_device_pixels(layout_, scale_)),
      actions_(std::move(actions)), boxes_(layout_.controls.size()), labels_shown_(layout_.controls.size(), false) {}

int MainWindow::device_width() const noexcept { return device_layout_.window().bounds.width; }

int MainWindow::device_height() const noexcept { return device_layout_.window().bounds.height; }

bool MainWindow::build(std::span<const std::uint8_t> skin, std::optional<RgbaImage> icon, Point position) {
    const Rect& logical = layout_.window().bounds;
    WindowSettings settings{MAIN_WINDOW_CAPTION, position,       device_width(), device_height(),
                            logical.width,       logical.height, std::move(icon)};
    // create_window receives this window's events, so scale_ can differ once it returns; this copy
    // tells whether the skin must be picked again.
    const DisplayScale asked = scale_;
    if (!system_.create_window(settings, *this)) return false;
    // The window may have found itself on a display of another scale.
    if (scale_ != asked) skin = skin_for_scale(scale_);

    // Children after their parents, hidden until all exist.
    for (const int control : layout_.creation_order) {
        // Only picture boxes get a PicBox; labels stay null in boxes_ and are tracked in
        // labels_shown_.
        if (layout_.controls[static_cast<std::size_t>(control)].kind != ControlKind::pic_box) continue;
        boxes_[static_cast<std::size_t>(control)] = make_box(control, skin);
    }
    // Starts at 1: the window, control 0, is shown by show_window, not by a flag.
    for (std::size_t control = 1; control < layout_.controls.size(); ++control) {
        if (!layout_.controls[control].visible_at_start) continue;
        if (boxes_[control]) {
            boxes_[control]->set_visible(true);
        } else {
            labels_shown_[control] = true;
        }
    }
    // The created handler runs before the window is shown.
    fire(0, ControlEvent::created);
    system_.show_window();
    return true;
}

std::unique_ptr<PicBox> MainWindow::make_box(int control, std::span<const std::uint8_t> skin) {
    const ControlLayout& c = device_layout_.controls[static_cast<std::size_t>(control)];
    const PicBoxSetting* setting = setting_for(c.name);
    std::unique_ptr<PicBox> box;
    if (setting && setting->starts_with_skin && !scale_.is_one()) {
        // The skin covers the window; one drawn for a larger scale is
        // shrunk to the window's size.
        box = std::make_unique<PicBox>(c.bounds.width, c.bounds.height, device_width(), device_height(), BUTTON_FACE,
                                       true);
    } else {
        box = std::make_unique<PicBox>(c.bounds.width, c.bounds.height, setting ? setting->mode : DisplayMode::fit,
                                       BUTTON_FACE, true);
    }
    // The box sends repaint requests and timed ticks back through this window as its host.
    box->attach_host(this);
    if (setting && setting->starts_with_skin) box->set_picture(Bytes(skin));
    return box;
}

PicBox* MainWindow::pic_box(std::string_view name) noexcept {
    const int control = layout_.find(name);
    // Null both for an unknown name and for a control that is not a picture box.
    return control < 0 ? nullptr : boxes_[static_cast<std::size_t>(control)].get();
}

PicBox* MainWindow::picture_frame() noexcept { return pic_box(PICTURE_FRAME_NAME); }

void MainWindow::set_window_state(WindowState state) {
    if (state == WindowState::minimized) system_.minimize_window();
}

std::vector<bool> MainWindow::visibility() const {
    std::vector<bool> visible(layout_.controls.size());
    // The window always counts as visible; the others read their box's flag, or the label flag
    // when they have no box.
    visible[0] = true;
    for (std::size_t control = 1; control < visible.size(); ++control) {
        visible[control] = boxes_[control] ? boxes_[control]->visible() : labels_shown_[control];
    }
    return visible;
}

// Device points are floored back: device 7 at scale 1.5 is logical 4.
Point MainWindow::logical_point(Point at) const { return system_.works_in_logical_pixels() ? at : scale_.logical(at); }

bool MainWindow::left_press_moves_window(Point at) {
    return filter_.left_press_moves_window(visibility(), logical_point(at));
}

void MainWindow::window_move_started() { filter_.window_moved(); }

void MainWindow::mouse_button(MouseButton button, bool pressed, Point at, std::uint32_t time_ms) {
    // No control has a handler for the other buttons.
    if (button != MouseButton::left) return;
    // Visibility is taken afresh on each press and release, so hidden controls are never hit.
    const std::optional<Delivery> delivery = pressed ? filter_.left_pressed(visibility(), logical_point(at), time_ms)
                                                     : filter_.left_released(visibility(), logical_point(at));
    if (delivery) fire(delivery->control, delivery->event);
}

void MainWindow::activated() {
    if (first_activation_.take()) fire(0, ControlEvent::first_activated);
}

void MainWindow::paint() {
    // A label has no box and yields nothing, leaving what lies below it showing.
    const RenderControl render = [this](int control) -> std::optional<RgbaImage> {
        const std::unique_ptr<PicBox>& box = boxes_[static_cast<std::size_t>(control)];
        if (!box) return std::nullopt;  // labels draw nothing
        return box->render();
    };
    // Painting uses device_layout_, so the clip rectangles match the device-sized pictures the
    // boxes render.
    system_.present(compose_frame(device_layout_, visibility(), BUTTON_FACE, render));
}

void MainWindow::scale_changed(double factor) {
    const DisplayScale scale(factor);
    // Snapping makes near factors equal: 1.1 becomes 1.0 and changes nothing at scale 1.
    if (scale == scale_) return;
    scale_ = scale;
    device_layout_ = in_device_pixels(layout_, scale_);
    system_.resize_window(device_width(), device_height());
    for (std::size_t control = 0; control < boxes_.size(); ++control) {
        std::unique_ptr<PicBox>& box = boxes_[control];
        if (!box) continue;
        const PicBoxSetting* setting = setting_for(layout_.controls[control].name);
        if (setting && setting->starts_with_skin) {
            // Another skin, drawn for the new scale. Only the window's thread
            // holds the skin's box, so it may be replaced; the picture frame,
            // which the refresh holds, is resized in place.
            const bool visible = box->visible();
            box = make_box(static_cast<int>(control), skin_for_scale(scale_));
            // The new box takes over the old box's visibility.
            box->set_visible(visible);
        } else {
            const Rect& bounds = device_layout_.controls[control].bounds;
            // Other boxes keep their picture and only take the new device size.
            box->resize(bounds.width, bounds.height);
        }
    }
    system_.request_repaint();
}

void MainWindow::request_repaint() { system_.request_repaint(); }

void MainWindow::run_later_on_window_thread(int delay_ms, std::function<void()> tick) {
    system_.run_later(delay_ms, std::move(tick));
}

void MainWindow::fire(int control, ControlEvent event) {
    // Handlers are chosen by the control's name and the event, not by its index.
    switch (handler_for(layout_.controls[static_cast<std::size_t>(control)].name, event)) {
        case Handler::none: break;
        case Handler::start_refresh:
            // An unset action makes its handler do nothing.
            if (actions_.start_refresh) actions_.start_refresh(*this);
            break;
        case Handler::terminate_process:
            if (actions_.end_program) actions_.end_program();
            break;
        case Handler::minimize_window: set_window_state(WindowState::minimized); break;
    }
}

}  // namespace vt

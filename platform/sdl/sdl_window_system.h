// The window system over SDL2: one borderless top-level window painted
// through SDL's software framebuffer (on Wayland, which has none, through a
// renderer at the output's scale), its input, timers and wake-ups.
// Includers need no SDL headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "shell/window/window_system.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vt {

class SdlWindowSystem final : public WindowSystem {
public:
    SdlWindowSystem() = default;
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;
    // Leaves SDL running: the process ends without tearing it down, since a
    // worker pushing an event during SDL_Quit corrupts SDL's state.
    ~SdlWindowSystem() override = default;

    std::string executable_folder() override;
    std::optional<ScreenSize> primary_screen_size() override;
    double display_scale() override;
    bool create_window(const WindowSettings& settings, WindowEvents& events) override;
    void show_window() override;
    void minimize_window() override;
    bool works_in_logical_pixels() const override { return works_in_logical_pixels_; }
    void resize_window(int width, int height) override;
    void present(const RgbaImage& frame) override;
    void run_event_loop() override;
    void request_repaint() override;
    void run_later(int delay_ms, std::function<void()> task) override;

    // Called by SDL for a left press (X11): whether it drags the window.
    bool hit_test_drags(Point at);

private:
    bool start_video();
    void begin_own_move();
    void follow_pointer(Point pointer);
    // Tells the window the scale of the display it is on, where windows
    // have one of their own.
    void follow_window_scale(std::optional<double> scale);
    // Where the window is drawn through a renderer: makes it, false when
    // there is none to be had.
    bool make_renderer();
    void present_through_renderer(const RgbaImage& frame);

    bool video_started_ = false;
    // Wayland: the window is sized and reports input in logical pixels, and
    // SDL gives its surface as many pixels as the output's scale asks.
    bool works_in_logical_pixels_ = false;
    // The window's icons where the platform loads them from the program's
    // resources; kept while the window may show them.
    std::shared_ptr<void> window_icons_;
    SDL_Window* window_ = nullptr;  // lives until the process ends, or the close command
    // Where the window has no software framebuffer: what draws it, and the
    // frame's pixels on their way there. They live as long as the window.
    struct SdlDeleter {
        void operator()(SDL_Renderer* renderer) const;
        void operator()(SDL_Texture* texture) const;
    };
    std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
    std::unique_ptr<SDL_Texture, SdlDeleter> frame_texture_;
    WindowEvents* events_ = nullptr;
    std::uint32_t wake_event_ = 0;  // SDL user event type: repaints and tasks
    std::atomic<bool> repaint_pending_{false};
    Point last_drag_press_;
    // A drag the window system did not take over (no window manager): the
    // point of the window held under the pointer.
    std::optional<Point> own_move_anchor_;
};

}  // namespace vt

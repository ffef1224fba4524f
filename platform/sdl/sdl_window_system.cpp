#include "platform/sdl/sdl_window_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/sdl/desktop_scale.h"
#include "platform/sdl/window_class.h"
#include "platform/sdl/window_icons.h"
#include "shell/binding/executable_folder.h"

namespace vt {

namespace {

// The class the desktop groups the window under (WM_CLASS on X11, the
// window class on Windows).
constexpr const char* WINDOW_CLASS = "Vellumo-Tarnwick";

// User event codes of the wake-up event.
constexpr Sint32 WAKE_REPAINT = 1;
constexpr Sint32 WAKE_TASK = 2;

using Task = std::function<void()>;

void set_hints() {
    // The software framebuffer: the GPU path costs several times the memory
    // and start-up time for a window this small.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Otherwise the first press on an inactive window is lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A desktop window, not a game: leave the compositor alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Signals end the process as they normally do, not as a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    name_window_class(WINDOW_CLASS);
}

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* area, void* data) {
    auto* system = static_cast<SdlWindowSystem*>(data);
    return system->hit_test_drags({area->x, area->y}) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// A task on its way from a timer to the window's thread.
struct TimedTask {
    Uint32 wake_event;
    Task task;
};

// Runs on SDL's timer thread: hands the task to the window's thread.
Uint32 post_task(Uint32, void* param) {
    std::unique_ptr<TimedTask> timed(static_cast<TimedTask*>(param));
    SDL_Event event{};
    event.type = timed->wake_event;
    event.user.code = WAKE_TASK;
    event.user.data1 = timed.get();
    if (SDL_PushEvent(&event) == 1)
        timed.release();  // NOLINT(bugprone-unused-return-value): the event loop owns it now
    return 0;             // once
}

// The frame's bytes are red, green, blue and alpha; the window shows no
// alpha of its own, so the fourth byte is left unread.
constexpr Uint32 FRAME_FORMAT = SDL_BYTEORDER == SDL_BIG_ENDIAN ? SDL_PIXELFORMAT_RGBX8888 : SDL_PIXELFORMAT_XBGR8888;

// How many of the surface's pixels one logical pixel takes, where SDL sizes
// the window in logical pixels: on Wayland, the largest whole-number scale
// of the outputs the window is on.
std::optional<double> surface_scale(SDL_Window* window) {
    int logical_width = 0, logical_height = 0, pixel_width = 0, pixel_height = 0;
    SDL_GetWindowSize(window, &logical_width, &logical_height);
    SDL_GetWindowSizeInPixels(window, &pixel_width, &pixel_height);
    if (logical_width <= 0 || pixel_width <= 0) return std::nullopt;
    return static_cast<double>(pixel_width) / logical_width;
}

MouseButton button_of(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return MouseButton::left;
        case SDL_BUTTON_MIDDLE: return MouseButton::middle;
        case SDL_BUTTON_RIGHT: return MouseButton::right;
        default: return MouseButton::other;
    }
}

}  // namespace

void SdlWindowSystem::SdlDeleter::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }

void SdlWindowSystem::SdlDeleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

std::string SdlWindowSystem::executable_folder() { return vt::executable_folder(); }

bool SdlWindowSystem::start_video() {
    if (video_started_) return true;
    set_hints();
    // The timer's thread starts only after video: while the process has one
    // thread, the C library reads the X11 input-method tables that video
    // start-up parses without taking a lock for every character.
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return false;
    // With no display SDL falls back to drivers that show nothing; a window
    // nobody can see or close is no window.
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string_view driver = name != nullptr ? name : "";
    if (driver == "offscreen" || driver == "dummy") return false;
    // Wayland has no software framebuffer in SDL: the window is drawn through
    // a renderer there, in pixels of the output's scale, and placed and sized
    // in logical pixels.
    if (driver == "wayland") {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        works_in_logical_pixels_ = true;
    }
    wake_event_ = SDL_RegisterEvents(1);
    if (wake_event_ == static_cast<std::uint32_t>(-1)) return false;
    watch_scale_changes();
    video_started_ = true;
    return true;
}

std::optional<ScreenSize> SdlWindowSystem::primary_screen_size() {
    if (!start_video()) return std::nullopt;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return std::nullopt;
    return ScreenSize{bounds.w, bounds.h};
}

double SdlWindowSystem::display_scale() {
    if (!start_video()) return 1.0;
    return read_desktop_scale();
}

bool SdlWindowSystem::create_window(const WindowSettings& settings, WindowEvents& events) {
    if (!start_video()) return false;
    events_ = &events;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    int width = settings.width;
    int height = settings.height;
    if (works_in_logical_pixels_) {
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        width = settings.logical_width;
        height = settings.logical_height;
    }
    window_ =
        SDL_CreateWindow(settings.caption.c_str(), settings.position.x, settings.position.y, width, height, flags);
    if (window_ == nullptr) return false;
    // A window with nothing to draw through would run unseen.
    const bool drawable = works_in_logical_pixels_ ? make_renderer() : SDL_GetWindowSurface(window_) != nullptr;
    if (!drawable) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    const std::optional<double> own_scale =
        works_in_logical_pixels_ ? surface_scale(window_) : read_window_scale(window_);
    window_icons_ = set_window_icons(window_, own_scale.value_or(1.0));
    if (!window_icons_ && settings.icon) {
        // SDL wants writable pixels for a surface it only reads (the icon is copied).
        RgbaImage icon = *settings.icon;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                                  icon.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window_, surface);
            SDL_FreeSurface(surface);
        }
    }
    SDL_SetWindowHitTest(window_, hit_test, this);
    // Made on a display of another scale than the desktop's.
    follow_window_scale(own_scale);
    return true;
}

bool SdlWindowSystem::make_renderer() {
    // The variable SDL reads for its own window surfaces: set to 0, the user
    // forbids drawing windows through the GPU, and SDL's Wayland driver has
    // nothing else.
    if (SDL_GetHintBoolean(SDL_HINT_FRAMEBUFFER_ACCELERATION, SDL_TRUE) == SDL_FALSE) return false;
    // SDL's software renderer would draw into the window surface this
    // driver lacks.
    renderer_.reset(SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED));
    return renderer_ != nullptr;
}

void SdlWindowSystem::follow_window_scale(std::optional<double> scale) {
    if (!scale) return;
    events_->scale_changed(*scale);
    // The icons the system asks for follow the scale too.
    if (std::shared_ptr<void> icons = set_window_icons(window_, *scale)) window_icons_ = std::move(icons);
}

void SdlWindowSystem::show_window() {
    SDL_ShowWindow(window_);
    // The window is mapped once SDL_ShowWindow returns: paint it now rather
    // than at its first exposure a round trip later, which may also queue
    // behind the first activation and the refresh it starts.
    events_->paint();
}

void SdlWindowSystem::minimize_window() {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0) SDL_MinimizeWindow(window_);
}

void SdlWindowSystem::resize_window(int width, int height) {
    // In logical pixels the window's size never changes; SDL resizes its
    // surface to the output's scale itself.
    if (works_in_logical_pixels_) return;
    SDL_SetWindowSize(window_, width, height);
}

void SdlWindowSystem::present(const RgbaImage& frame) {
    if (renderer_) {
        present_through_renderer(frame);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const int width = std::min(frame.width, surface->w);
    const int height = std::min(frame.height, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, frame.pixels.data(), frame.width * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

void SdlWindowSystem::present_through_renderer(const RgbaImage& frame) {
    int texture_width = 0, texture_height = 0;
    if (frame_texture_) SDL_QueryTexture(frame_texture_.get(), nullptr, nullptr, &texture_width, &texture_height);
    if (texture_width != frame.width || texture_height != frame.height) {
        frame_texture_.reset(
            SDL_CreateTexture(renderer_.get(), FRAME_FORMAT, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height));
        if (!frame_texture_) return;
        SDL_SetTextureBlendMode(frame_texture_.get(), SDL_BLENDMODE_NONE);
    }
    if (SDL_UpdateTexture(frame_texture_.get(), nullptr, frame.pixels.data(), frame.width * 4) != 0) return;
    // Pixel for pixel once the frame follows the output's scale; until then,
    // or where the scale is beyond the window's largest, stretched over the
    // surface rather than leaving part of it unpainted.
    SDL_RenderCopy(renderer_.get(), frame_texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
}

bool SdlWindowSystem::hit_test_drags(Point at) {
    const bool drags = events_->left_press_moves_window(at);
    if (drags) last_drag_press_ = at;
    return drags;
}

void SdlWindowSystem::begin_own_move() {
    events_->window_move_started();
    // A window manager answers by grabbing the pointer, and motion no longer
    // reaches the window; without one, the motion that does arrive moves it.
    own_move_anchor_ = last_drag_press_;
}

void SdlWindowSystem::follow_pointer(Point pointer) {
    // The press itself went to the move, so SDL's own button state does not
    // know the button is down; ask for the real one.
    if ((SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) {
        own_move_anchor_.reset();
        return;
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    const Point to{x + pointer.x - own_move_anchor_->x, y + pointer.y - own_move_anchor_->y};
    if (to.x != x || to.y != y) SDL_SetWindowPosition(window_, to.x, to.y);
}

void SdlWindowSystem::run_event_loop() {
    SDL_Event event;
    while (window_ != nullptr && SDL_WaitEvent(&event) != 0) {
        switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (event.button.which == SDL_TOUCH_MOUSEID) break;
                if (event.button.button == SDL_BUTTON_LEFT) own_move_anchor_.reset();
                events_->mouse_button(button_of(event.button.button), event.type == SDL_MOUSEBUTTONDOWN,
                                      {event.button.x, event.button.y}, event.button.timestamp);
                break;
            case SDL_MOUSEMOTION:
                if (own_move_anchor_) follow_pointer({event.motion.x, event.motion.y});
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: events_->activated(); break;
                    case SDL_WINDOWEVENT_EXPOSED: events_->paint(); break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // Moved to an output of another scale, the surface has
                        // as many more pixels.
                        if (works_in_logical_pixels_) follow_window_scale(surface_scale(window_));
                        break;
                    case SDL_WINDOWEVENT_HIT_TEST: begin_own_move(); break;
                    case SDL_WINDOWEVENT_CLOSE:
                        // The close command destroys the window, and with it
                        // the loop ends.
                        frame_texture_.reset();
                        renderer_.reset();
                        SDL_DestroyWindow(window_);
                        window_ = nullptr;
                        break;
                    default: break;
                }
                break;
            case SDL_SYSWMEVENT: follow_window_scale(scale_change(event)); break;
            default:
                if (event.type == wake_event_) {
                    if (event.user.code == WAKE_REPAINT) {
                        repaint_pending_.store(false);
                        events_->paint();
                    } else if (event.user.code == WAKE_TASK) {
                        const std::unique_ptr<TimedTask> timed(static_cast<TimedTask*>(event.user.data1));
                        timed->task();
                    }
                }
                break;
        }
    }
}

void SdlWindowSystem::request_repaint() {
    // One repaint waiting is enough, however many boxes ask.
    if (repaint_pending_.exchange(true)) return;
    SDL_Event event{};
    event.type = wake_event_;
    event.user.code = WAKE_REPAINT;
    if (SDL_PushEvent(&event) != 1) repaint_pending_.store(false);
}

void SdlWindowSystem::run_later(int delay_ms, std::function<void()> task) {
    auto owned = std::make_unique<TimedTask>(TimedTask{wake_event_, std::move(task)});
    // The timer owns the task until its callback hands it to the event queue.
    const Uint32 delay = static_cast<Uint32>(std::max(delay_ms, 1));
    if (SDL_AddTimer(delay, post_task, owned.get()) != 0)
        owned.release();  // NOLINT(bugprone-unused-return-value): the timer owns it now
}

}  // namespace vt

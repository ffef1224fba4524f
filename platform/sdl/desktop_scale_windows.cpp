#include <windows.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cmath>
#include <type_traits>

#include "platform/sdl/desktop_scale.h"
#include "platform/sdl/windows_dpi.h"

namespace vt {

namespace {

// Windows counts 96 dots per inch as 100 %.
constexpr double DPI_AT_ONE = 96.0;

// Windows 10 (1607) and later have these; older systems know one DPI for the
// whole session, which the screen's device context gives.
using GetDpiForWindowFunction = UINT WINAPI(HWND);
using GetDpiForSystemFunction = UINT WINAPI();
using GetSystemMetricsForDpiFunction = int WINAPI(int, UINT);
static_assert(std::is_same_v<GetDpiForWindowFunction*, decltype(&::GetDpiForWindow)>);
static_assert(std::is_same_v<GetDpiForSystemFunction*, decltype(&::GetDpiForSystem)>);
static_assert(std::is_same_v<GetSystemMetricsForDpiFunction*, decltype(&::GetSystemMetricsForDpi)>);

template <class Function>
Function* user32_function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

// The session's DPI, from the device context of the screen or of `window`.
UINT device_context_dpi(HWND window) {
    HDC context = GetDC(window);
    if (context == nullptr) return 0;
    const int dpi = GetDeviceCaps(context, LOGPIXELSX);
    ReleaseDC(window, context);
    return dpi > 0 ? static_cast<UINT>(dpi) : 0;
}

// A DPI that cannot be read (0) is 100 %.
double scale_of(UINT dpi) { return dpi == 0 ? 1.0 : dpi / DPI_AT_ONE; }

HWND window_handle(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
    return info.info.win.window;
}

// SDL's event filter: of the window system's messages only the scale change
// goes into the queue (SDL would queue every message once any is asked for).
int keep_scale_changes(void*, SDL_Event* event) {
    return event->type != SDL_SYSWMEVENT || scale_change(*event) ? 1 : 0;
}

}  // namespace

UINT window_dpi(HWND window) {
    if (auto* get_dpi_for_window = user32_function<GetDpiForWindowFunction>("GetDpiForWindow"))
        return get_dpi_for_window(window);
    return device_context_dpi(window);
}

UINT dpi_of(double scale) { return static_cast<UINT>(std::lround(scale * DPI_AT_ONE)); }

int system_metric_for_dpi(int metric, UINT dpi) {
    auto* for_dpi = user32_function<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi");
    if (for_dpi != nullptr && dpi != 0) return for_dpi(metric, dpi);
    return GetSystemMetrics(metric);
}

// The program declares itself DPI-aware (per monitor, or for the whole
// session on older systems) in its manifest, so Windows reports the real
// DPI and leaves the drawing to it. Before the window exists the session's
// DPI is the best guess; the window's own follows once it is made.
double read_desktop_scale() {
    if (auto* get_dpi_for_system = user32_function<GetDpiForSystemFunction>("GetDpiForSystem"))
        return scale_of(get_dpi_for_system());
    return scale_of(device_context_dpi(nullptr));
}

std::optional<double> read_window_scale(SDL_Window* window) {
    HWND handle = window_handle(window);
    return handle == nullptr ? 1.0 : scale_of(window_dpi(handle));
}

// SDL itself answers WM_DPICHANGED (keeping the window's size in pixels, as
// the program does not ask SDL to scale): the program learns of it through
// SDL's window-system events and resizes the window itself.
void watch_scale_changes() {
    SDL_SetEventFilter(keep_scale_changes, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// The new DPI comes with the message, in both words of wParam: Windows
// asks the window to take it from there (the rectangle in lParam is gone
// once the message is handled; SDL has placed the window by it already).
std::optional<double> scale_change(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_WINDOWS ||
        event.syswm.msg->msg.win.msg != WM_DPICHANGED)
        return std::nullopt;
    return scale_of(HIWORD(event.syswm.msg->msg.win.wParam));
}

}  // namespace vt

#include <windows.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/sdl/window_icons.h"
#include "platform/sdl/windows_dpi.h"
#include "resources/windows/resource_ids.h"

namespace vt {

namespace {

struct IconPair {
    HICON small_icon = nullptr;
    HICON large_icon = nullptr;
    IconPair() = default;
    IconPair(const IconPair&) = delete;
    IconPair& operator=(const IconPair&) = delete;
    ~IconPair() {
        if (small_icon != nullptr) DestroyIcon(small_icon);
        if (large_icon != nullptr) DestroyIcon(large_icon);
    }
};

// The icon group's image made for this size at `dpi` (the group
// holds every size the system asks for at the usual scales), or a neighbour
// scaled to it.
HICON load_icon(int width_metric, int height_metric, UINT dpi) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VT_ICON_GROUP), IMAGE_ICON,
                                         system_metric_for_dpi(width_metric, dpi),
                                         system_metric_for_dpi(height_metric, dpi), LR_DEFAULTCOLOR));
}

}  // namespace

// SDL would make one icon of the system's default size from a surface and
// set it as both; the taskbar, the caption and Alt-Tab each ask for their own.
std::shared_ptr<void> set_window_icons(SDL_Window* window, double scale) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
    const UINT dpi = dpi_of(scale);
    auto icons = std::make_shared<IconPair>();
    icons->small_icon = load_icon(SM_CXSMICON, SM_CYSMICON, dpi);
    icons->large_icon = load_icon(SM_CXICON, SM_CYICON, dpi);
    if (icons->small_icon == nullptr || icons->large_icon == nullptr) return nullptr;
    SendMessageW(info.info.win.window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons->small_icon));
    SendMessageW(info.info.win.window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons->large_icon));
    return icons;
}

}  // namespace vt

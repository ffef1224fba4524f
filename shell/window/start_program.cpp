#include "shell/window/start_program.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fatal_error.h"
#include "resources/builtin_data.h"
#include "shell/picbox/area_resample.h"
#include "shell/picbox/picture_decoder.h"
#include "shell/process/terminate_process.h"
#include "shell/window/placement.h"
#include "shell/window/scaled_skin.h"

namespace vt {

namespace {

// An icon's edges are partly transparent: averaged by colour alone, the
// colour of its invisible pixels would bleed into them. Averaged weighted by
// alpha (premultiplied, then back), only what is seen counts.
RgbaImage shrink_with_alpha(RgbaImage image, int size) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        std::uint8_t* p = image.pixels.data() + i;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255);
    }
    RgbaImage shrunk = area_resample(image, size, size);
    for (std::size_t i = 0; i < shrunk.pixels.size(); i += 4) {
        std::uint8_t* p = shrunk.pixels.data() + i;
        if (p[3] == 0) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255, (p[c] * 255 + p[3] / 2) / p[3]));
    }
    return shrunk;
}

// The window's icon at the scale's size, shrunk from a larger drawing where
// there is none at that size.
std::optional<RgbaImage> decode_icon(const DisplayScale& scale) {
    auto decoder = open_picture(window_icon_for_scale(scale));
    if (!decoder) return std::nullopt;
    auto frame = decoder.value()->frame(0, decoder.value()->size());
    if (!frame) return std::nullopt;
    const int size = window_icon_size(scale);
    RgbaImage image = std::move(frame.value().image);
    if (image.width == size && image.height == size) return image;
    return shrink_with_alpha(std::move(image), size);
}

// Keeps every window built for the life of the process.
MainWindow& keep_for_process_life(std::unique_ptr<MainWindow> window) {
    static std::vector<std::unique_ptr<MainWindow>> windows;
    windows.push_back(std::move(window));
    return *windows.back();
}

}  // namespace

int start_program(WindowSystem& system, std::span<const LayoutRow> layout_rows, WindowActions actions) {
    const std::string folder = system.executable_folder();
    if (!folder.empty()) {
        std::error_code ignored;  // the program runs on from wherever it is
        std::filesystem::current_path(folder, ignored);
    }

    std::optional<WindowLayout> layout = read_layout(layout_rows);
    if (!layout) fatal_error(LAYOUT_LOAD_FAILURE);

    const std::optional<ScreenSize> screen = system.primary_screen_size();
    if (!screen) fatal_error(WINDOW_LOAD_FAILURE);
    const DisplayScale scale(system.display_scale());

    if (!actions.end_program) actions.end_program = [] { terminate_process(); };
    MainWindow& window =
        keep_for_process_life(std::make_unique<MainWindow>(system, std::move(*layout), std::move(actions), scale));
    // Centred on the screen in device pixels, by the same rule at every scale.
    const Point position =
        centred_position(screen->width, screen->height, window.device_width(), window.device_height());
    if (!window.build(skin_for_scale(scale), decode_icon(scale), position)) fatal_error(WINDOW_LOAD_FAILURE);

    system.run_event_loop();
    return 0;
}

}  // namespace vt

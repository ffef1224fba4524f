/*
 * Composes a frame by filling the window's client area with the background, then painting the
 * control tree depth first from control 0, each control before its children. Children are walked
 * in reverse, so lower siblings paint first and the topmost ends on top. A hidden control skips
 * its whole subtree.
 */
#include "shell/window/compose_frame.h"

namespace vt {

namespace {

constexpr std::size_t RGBA = 4;

void paint_control(RgbaImage& frame, const WindowLayout& layout, const std::vector<bool>& visible,
                   const RenderControl& render, int control) {
    const auto index = static_cast<std::size_t>(control);
    // Returning before the children makes a hidden control hide everything under it.
    if (!visible[index]) return;
    const ControlLayout& c = layout.controls[index];
    // Control 0 is the window itself; the background fill stands for it, so render is never asked
    // for it.
    if (control != 0) {
        const std::optional<RgbaImage> pixels = render(control);
        // A rendering of the wrong size is not trusted with the frame.
        if (pixels && pixels->width > 0 && pixels->height > 0 &&
            pixels->pixels.size() ==
                static_cast<std::size_t>(pixels->width) * static_cast<std::size_t>(pixels->height) * RGBA) {
            const Rect& clip = c.visible_area;
            copy_clipped(frame, *pixels, c.bounds.x, c.bounds.y, {clip.x, clip.y, clip.width, clip.height});
        }
    }
    // Children lists run topmost first, so walking them backwards paints the topmost last.
    for (auto child = c.children.rbegin(); child != c.children.rend(); ++child) {
        paint_control(frame, layout, visible, render, *child);
    }
}

}  // namespace

RgbaImage compose_frame(const WindowLayout& layout, const std::vector<bool>& visible, Rgb background,
                        const RenderControl& render) {
    RgbaImage frame = filled_image(layout.window().bounds.width, layout.window().bounds.height, background);
    paint_control(frame, layout, visible, render, 0);
    return frame;
}

}  // namespace vt

/*
 * Finds the control under a point by starting at the window and descending, level by level, into
 * the first visible child whose visible area holds the point.
 */
#include "shell/window/control_at.h"

namespace vt {

int control_at(const WindowLayout& layout, const std::vector<bool>& visible, Point at) {
    if (!layout.window().visible_area.contains(at)) return NO_CONTROL;
    int found = 0;
    for (bool descended = true; descended;) {
        descended = false;
        // Children are listed topmost first, so the first hit is the one drawn on top.
        for (const int child : layout.controls[static_cast<std::size_t>(found)].children) {
            const auto index = static_cast<std::size_t>(child);
            if (visible[index] && layout.controls[index].visible_area.contains(at)) {
                found = child;
                descended = true;
                break;
            }
        }
    }
    return found;
}

}  // namespace vt

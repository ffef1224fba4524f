// The display's scale: how many device pixels one of the window's logical
// pixels takes. The layout, the zones and the double-click rule stay in
// logical pixels; what is drawn and placed on the screen is in device pixels.
#pragma once

#include "shell/window/geometry.h"

namespace vt {

class DisplayScale {
public:
    // Scales come in quarters from 100 % to 300 %, as desktops offer them.
    static constexpr double SMALLEST = 1.0;
    static constexpr double LARGEST = 3.0;
    static constexpr double STEPS_PER_UNIT = 4.0;

    // `factor` rounded to the nearest quarter and held within 1 to 3; a
    // factor that is not a positive number is 1.
    explicit DisplayScale(double factor = 1.0) noexcept;

    double factor() const noexcept { return factor_; }
    bool is_one() const noexcept { return factor_ == 1.0; }

    // A logical length or coordinate in device pixels, rounded half up.
    int device(int logical) const noexcept;
    // Each of position and size on its own, so a box of logical width w is
    // device(w) wide wherever it lies.
    Rect device(const Rect& logical) const noexcept;
    // The logical pixel that holds device pixel `device`.
    Point logical(Point device) const noexcept;

    friend bool operator==(const DisplayScale&, const DisplayScale&) = default;

private:
    double factor_ = 1.0;
};

}  // namespace vt

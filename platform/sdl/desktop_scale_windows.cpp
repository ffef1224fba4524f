#include "platform/sdl/desktop_scale.h"

namespace vt {

// Until the program declares itself DPI-aware, Windows stretches it as a
// bitmap and reports 96 dpi: drawing at 1 is what fits.
double read_desktop_scale() { return 1.0; }

}  // namespace vt

// The DPI Windows gives a window, for the Windows files of the SDL backend.
// Bound by name: the per-monitor functions came with Windows 10 (1607).
#pragma once

#include <windows.h>

namespace vt {

// The DPI of the monitor `window` is on, or the session's on systems without
// per-monitor DPI; 0 when it cannot be read.
UINT window_dpi(HWND window);

// The DPI of a scale (1 being 96 DPI).
UINT dpi_of(double scale);

// GetSystemMetrics as at `dpi`, where the system can say; otherwise as at
// the session's DPI.
int system_metric_for_dpi(int metric, UINT dpi);

}  // namespace vt

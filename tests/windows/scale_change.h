// What send_scale_change.exe passes to its hook in the window's process: a
// registered message with the new DPI in wParam and the suggested
// rectangle's four coordinates, 16 bits each, in lParam. Values, not a
// pointer: Wine hands a hook in another process the sender's lParam as it
// was, pointers included.
#pragma once

#include <windows.h>

#define SCALE_CHANGE_MESSAGE L"Vellumo-Tarnwick test: scale change"

_Static_assert(sizeof(LPARAM) >= 4 * sizeof(INT16), "the rectangle travels in one LPARAM");

static inline LPARAM pack_rectangle(RECT rect) {
    const LONG sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    ULONG64 packed = 0;
    for (int side = 3; side >= 0; --side) packed = (packed << 16) | (UINT16)(INT16)sides[side];
    return (LPARAM)packed;
}

static inline RECT unpack_rectangle(LPARAM packed) {
    LONG sides[4];
    for (int side = 0; side < 4; ++side) sides[side] = (INT16)(UINT16)((ULONG64)packed >> (16 * side));
    const RECT rect = {sides[0], sides[1], sides[2], sides[3]};
    return rect;
}

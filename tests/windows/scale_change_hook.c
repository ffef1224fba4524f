// Loaded into the program's process by the window hook that
// send_scale_change.exe sets on the window's thread: it hands the window
// WM_DPICHANGED as Windows does when the window moves to a monitor of
// another scale, the new DPI in both words of wParam and lParam pointing
// at the suggested rectangle in the window's own process. Sent straight
// from another process, Wine passes that pointer on unchanged, into memory
// the window's process does not own.
#include <windows.h>

#include "scale_change.h"

__declspec(dllexport) LRESULT CALLBACK scale_change_hook(int code, WPARAM wparam, LPARAM lparam) {
    const CWPSTRUCT* call = (const CWPSTRUCT*)lparam;
    if (code == HC_ACTION && call->message == RegisterWindowMessageW(SCALE_CHANGE_MESSAGE)) {
        RECT suggested = unpack_rectangle(call->lParam);
        const WORD dpi = (WORD)call->wParam;
        SendMessageW(call->hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)&suggested);
    }
    return CallNextHookEx(NULL, code, wparam, lparam);
}

// Tells a window of another process that it moved to a monitor of another
// scale, as Windows does:
//
//   send_scale_change.exe CLASS DPI LEFT TOP RIGHT BOTTOM
//
// The window of class CLASS receives WM_DPICHANGED with DPI and the
// suggested rectangle, delivered in its own process by scale_change_hook.dll
// (beside this program). Exit status 0 once the window has handled it.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "scale_change.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: send_scale_change CLASS DPI LEFT TOP RIGHT BOTTOM\n");
        return 2;
    }
    const WPARAM dpi = (WPARAM)atoi(argv[2]);
    const RECT suggested = {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])};
    HWND window = FindWindowA(argv[1], NULL);
    if (window == NULL) {
        fprintf(stderr, "no window of class %s\n", argv[1]);
        return 1;
    }
    const DWORD thread = GetWindowThreadProcessId(window, NULL);
    HMODULE hook_library = LoadLibraryW(L"scale_change_hook.dll");
    HOOKPROC hook = hook_library ? (HOOKPROC)(void*)GetProcAddress(hook_library, "scale_change_hook") : NULL;
    HHOOK installed = hook ? SetWindowsHookExW(WH_CALLWNDPROC, hook, hook_library, thread) : NULL;
    if (installed == NULL) {
        fprintf(stderr, "no hook on the window's thread (error %lu)\n", GetLastError());
        return 1;
    }
    SendMessageW(window, RegisterWindowMessageW(SCALE_CHANGE_MESSAGE), dpi, pack_rectangle(suggested));
    UnhookWindowsHookEx(installed);
    return 0;
}

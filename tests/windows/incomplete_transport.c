// A transport library that lacks InternetOpenA, the first function the
// program binds from it: placed beside the program, it must make the first
// refresh end the process through the error box.
__declspec(dllexport) int __stdcall InternetCloseHandle(void* handle) { return handle != 0; }

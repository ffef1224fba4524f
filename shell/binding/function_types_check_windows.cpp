// Proves each function type the program binds by name to be the very type
// the platform's own headers declare: same arguments after the platform's
// integer widths, same result, same calling convention. On 32-bit Windows a
// type that lost its __stdcall would corrupt the stack at its first call;
// here it does not build. The flag constants stay out: the platform's
// headers define the same names as macros.
#include <windows.h>
#include <wininet.h>

#include <type_traits>

#include "shell/binding/inet_functions.h"
#include "shell/binding/process_functions.h"

static_assert(std::is_same_v<InternetOpenAFunction, decltype(::InternetOpenA)>);
static_assert(std::is_same_v<InternetConnectAFunction, decltype(::InternetConnectA)>);
static_assert(std::is_same_v<HttpOpenRequestAFunction, decltype(::HttpOpenRequestA)>);
static_assert(std::is_same_v<HttpSendRequestAFunction, decltype(::HttpSendRequestA)>);
static_assert(std::is_same_v<InternetReadFileFunction, decltype(::InternetReadFile)>);
static_assert(std::is_same_v<HttpQueryInfoAFunction, decltype(::HttpQueryInfoA)>);
static_assert(std::is_same_v<InternetCloseHandleFunction, decltype(::InternetCloseHandle)>);
static_assert(std::is_same_v<GetCurrentProcessIdFunction, decltype(::GetCurrentProcessId)>);
static_assert(std::is_same_v<OpenProcessFunction, decltype(::OpenProcess)>);
static_assert(std::is_same_v<TerminateProcessFunction, decltype(::TerminateProcess)>);
static_assert(std::is_same_v<InternetHandle, HINTERNET> && std::is_same_v<ProcessHandle, HANDLE>);

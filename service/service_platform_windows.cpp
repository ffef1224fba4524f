#include <winsock2.h>  // and windows.h, after it

#include <atomic>
#include <csignal>

#include "service/service_platform.h"

namespace vt {

namespace {

// The service control manager's calls carry no context of ours to the
// service's main: what they share lives here, once per process.
struct UnderServiceManager {
    ServiceEntry serve = nullptr;
    int argc = 0;
    char** argv = nullptr;
    int status = 0;
    SERVICE_STATUS_HANDLE handle = nullptr;
};
UnderServiceManager under_manager;

// A stop asked for before the event loop watches SIGINT: raised again once
// it does (add_stop_signals).
std::atomic<bool> early_stop{false};

void note_early_stop(int) { early_stop = true; }

void report(DWORD state, int status = 0) {
    SERVICE_STATUS report{};
    report.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    report.dwCurrentState = state;
    report.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    if (status != 0) {
        report.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        report.dwServiceSpecificExitCode = static_cast<DWORD>(status);
    }
    // The manager waits this long for the next report while it starts or
    // stops.
    report.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 10'000 : 0;
    SetServiceStatus(under_manager.handle, &report);
}

DWORD WINAPI on_control(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            report(SERVICE_STOP_PENDING);
            // As Ctrl+C stops it: the event loop's SIGINT handler runs here.
            std::raise(SIGINT);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
        default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI service_main(DWORD, LPWSTR*) {
    // One service in its own process: the manager ignores the name.
    under_manager.handle = RegisterServiceCtrlHandlerExW(L"", on_control, nullptr);
    if (under_manager.handle == nullptr) return;
    std::signal(SIGINT, note_early_stop);
    report(SERVICE_START_PENDING);
    // The process's own arguments (the service's command line), not the
    // ones a start request may add.
    under_manager.status = under_manager.serve(under_manager.argc, under_manager.argv);
    report(SERVICE_STOPPED, under_manager.status);
}

}  // namespace

std::optional<int> serve_under_service_manager(ServiceEntry serve, int argc, char** argv) {
    under_manager = {serve, argc, argv, 0, nullptr};
    wchar_t any_name[] = L"";
    const SERVICE_TABLE_ENTRYW services[] = {{any_name, service_main}, {nullptr, nullptr}};
    // Returns at once, with this error, in a process the manager did not
    // start; else once the service has stopped.
    if (!StartServiceCtrlDispatcherW(services)) return std::nullopt;
    return under_manager.status;
}

void report_listening() {
    if (under_manager.handle != nullptr) report(SERVICE_RUNNING);
}

// Winsock sockets are kernel handles, not C runtime descriptors: no limit
// of the runtime's (_setmaxstdio) bounds them.
std::uint64_t raise_descriptor_limit() { return 0; }

// Windows has no SIGPIPE: a send to a closed connection fails on its own.
void keep_broken_connections_local() {}

void add_stop_signals(boost::asio::signal_set& signals, boost::system::error_code& error) {
    // The C runtime raises these for the console's Ctrl+C and Ctrl+Break.
    signals.add(SIGINT, error);
    if (!error) signals.add(SIGBREAK, error);
    if (!error && early_stop.exchange(false)) std::raise(SIGINT);
}

void set_bind_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error) {
    // Windows lets SO_REUSEADDR take a port another socket listens on, and
    // without either option a process may still bind a port that a socket
    // bound to the wildcard address holds: exclusive use refuses both. A
    // restart then waits for the connections the last service accepted.
    using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive_address_use(true), error);
}

}  // namespace vt

// The picture service: answers the program's image-proxy requests with our
// sample pictures. It serves the addresses of the built-in list only and
// never fetches anything from anywhere (it is not an open proxy). Its
// options and their defaults are in `picture-service --help`. It listens on
// the sockets a service manager passes it, or else by itself.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "service/inherited_sockets.h"
#include "service/log_time.h"
#include "service/picture_catalogue.h"
#include "service/picture_server.h"
#include "service/service_options.h"
#include "service/service_platform.h"
#include "shell/binding/executable_folder.h"

namespace {

std::filesystem::path default_pictures_folder() {
    std::error_code error;
    const std::filesystem::path exe_folder(vt::executable_folder());
    for (const auto& candidate : {exe_folder / "samples", exe_folder / "../share/vellumo-tarnwick/samples"}) {
        if (std::filesystem::is_directory(candidate, error)) return candidate;
    }
    return exe_folder / "samples";
}

vt::ServiceOptions default_options() {
    vt::ServiceOptions defaults;
    // Where the program is built to ask (the build lets only HOST:PORT through).
    if (!vt::parse_listen(VT_PROXY_HOST, defaults))
        throw std::logic_error("built with a proxy host that is not HOST:PORT: " VT_PROXY_HOST);
    defaults.pictures = default_pictures_folder();
    defaults.threads = std::max(1u, std::thread::hardware_concurrency());
    return defaults;
}

int serve(int argc, char** argv) {
    const vt::ServiceOptions defaults = default_options();
    const auto parsed = vt::parse_command_line(argc, argv, defaults);
    if (const auto* error = std::get_if<vt::UsageError>(&parsed)) {
        std::cerr << "picture-service: " << error->message << "\n(picture-service --help lists the options)\n";
        return 2;
    }
    if (const auto* print = std::get_if<vt::PrintAndExit>(&parsed)) {
        std::cout << print->text;
        return 0;
    }
    const auto& options = std::get<vt::ServiceOptions>(parsed);

    // Sockets passed by a service manager decide where it listens; --listen
    // beside them would be silently ignored, so it is refused.
    const vt::InheritedSockets inherited = vt::take_inherited_sockets();
    if (!inherited.error.empty()) {
        std::cerr << "picture-service: " << inherited.error << "\n";
        return 1;
    }
    if (!inherited.sockets.empty() && options.listen_given) {
        std::cerr << "picture-service: --listen " << vt::listen_text(options.host, options.port)
                  << " cannot apply: the service manager passed " << inherited.sockets.size()
                  << " listening socket(s) (LISTEN_FDS), and those decide where it listens; leave --listen out,"
                     " or change where the manager listens (ListenStream= of picture-service.socket)\n";
        return 2;
    }

    auto loaded = vt::load_sample_pictures(options.pictures);
    if (!loaded.error.empty()) {
        std::cerr << "picture-service: " << loaded.error << "\n";
        return 1;
    }
    for (const auto& left_out : loaded.left_out) std::cerr << "picture-service: leaving out " << left_out << "\n";
    if (loaded.pictures.empty()) {
        std::cerr << "picture-service: no pictures in " << options.pictures.string() << "\n";
        return 1;
    }
    const std::size_t picture_count = loaded.pictures.size();
    const vt::PictureCatalogue catalogue(vt::builtin_picture_addresses(), std::move(loaded.pictures));

    const std::uint64_t descriptors = vt::raise_descriptor_limit();
    vt::PictureServer server(catalogue, options.limits);
    for (const vt::InheritedSocket& socket : inherited.sockets) {
        if (const std::string error = server.adopt(socket.descriptor, socket.ipv6); !error.empty()) {
            std::cerr << "picture-service: " << error << "\n";
            return 1;
        }
    }
    if (inherited.sockets.empty()) {
        if (const std::string error = server.listen(options.host, options.port); !error.empty()) {
            std::cerr << "picture-service: " << error << "\n";
            return 1;
        }
    }
    std::string where;
    for (const auto& address : server.addresses())
        where += (where.empty() ? "http://" : ", http://") + vt::listen_text(address.host, address.port);
    std::printf("picture-service: listening on %s%s with %zu pictures from %s\n", where.c_str(),
                inherited.sockets.empty() ? "" : " (passed by the service manager)", picture_count,
                options.pictures.string().c_str());
    if (descriptors > 0 && descriptors < options.limits.max_connections + 16)
        std::printf("picture-service: only %llu file descriptors allowed; connections past that wait\n",
                    static_cast<unsigned long long>(descriptors));
    std::fflush(stdout);
    vt::report_listening();
    const auto ended = server.run(options.threads, options.exit_when_idle);
    if (ended == vt::PictureServer::Ended::idle) {
        std::string line = "picture-service: ended at ";
        vt::append_log_time(line, std::chrono::system_clock::now());
        line += ", idle: no connection open for the last " + std::to_string(options.exit_when_idle.count()) +
                " s (--exit-when-idle)\n";
        std::fputs(line.c_str(), stdout);
    } else {
        std::printf("picture-service: stopped\n");
    }
    return 0;
}

// Out of memory, or a thread or event loop that cannot be made: the service
// ends with its reason rather than a bare abort.
int serve_or_say_why(int argc, char** argv) {
    try {
        return serve(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "picture-service: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = vt::serve_under_service_manager(serve_or_say_why, argc, argv)) return *status;
    return serve_or_say_why(argc, argv);
}

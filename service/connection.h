// One client's connection: reads request heads within a time limit,
// answers each (keep-alive, HEAD, If-None-Match: see request_answer.h),
// a picture's body straight from its file, and logs each request.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include "service/connection_admission.h"
#include "service/picture_catalogue.h"
#include "service/picture_files.h"
#include "service/service_metrics.h"

namespace vt {

struct ServerLimits;

// What every connection shares; it outlives them all.
struct ConnectionContext {
    const PictureCatalogue& catalogue;
    const ServerLimits& limits;
    ServiceMetrics& metrics;
    const PictureFiles& files;
    ConnectionAdmission& admission;
};

// Serves a socket that `context.admission` has admitted from `address`, on
// the socket's own loop, until the client goes; then releases it.
void serve_connection(boost::asio::ip::tcp::socket socket, ConnectionContext& context,
                      const boost::asio::ip::address& address);

// A connection past the admission's caps: logged, answered 503 if its socket
// takes the answer at once, and closed.
void refuse_connection(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::address& address,
                       ServiceMetrics& metrics);

}  // namespace vt

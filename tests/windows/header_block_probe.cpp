// Sends one request through http_request with a caller's header block and
// prints what came back, to see what the platform's own transport makes of
// the blocks ours treats specially (empty values, empty lines):
//
//   header_block_probe.exe URL BLOCK
//
// In BLOCK, \r and \n stand for CR and LF.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/text.h"
#include "http/http_request.h"

namespace {

std::string unescape(std::string_view escaped) {
    std::string plain;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size() && (escaped[i + 1] == 'r' || escaped[i + 1] == 'n')) {
            plain += escaped[++i] == 'r' ? '\r' : '\n';
        } else {
            plain += escaped[i];
        }
    }
    return plain;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: header_block_probe URL BLOCK\n");
        return 2;
    }
    vt::Text headers(unescape(argv[2]));
    vt::Text returned;
    vt::HttpRequestOptions options;
    options.extra_headers = &headers;
    options.returned_headers = &returned;
    const vt::Bytes body = vt::http_request(vt::Text(argv[1]), options);
    std::printf("body: %zu bytes\nresponse head: %zu bytes\n", body.chars().size(), returned.view().size());
    return 0;
}

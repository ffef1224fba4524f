/*
 * Maps each fuzz entry name to its function through a fixed table. fuzz_entry scans the table in
 * order; on an unknown name it prints the name to stderr and aborts instead of returning null, so
 * callers never need to check the result.
 */
#include "fuzz/entries/fuzz_entries.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vt::fuzz {

namespace {

// When names repeat, fuzz_entry returns the first match.
constexpr std::array<FuzzEntry, 11> ENTRIES = {{
    {"picture_box", fuzz_picture_box},
    {"bmp", fuzz_bmp},
    {"icon", fuzz_icon},
    {"pcx", fuzz_pcx},
    {"text_operations", fuzz_text_operations},
    {"url_parts", fuzz_url_parts},
    {"cookie_merge", fuzz_cookie_merge},
    {"http_response", fuzz_http_response},
    {"head_filter", fuzz_head_filter},
    {"transport_response", fuzz_transport_response},
    {"service_request", fuzz_service_request},
}};

}  // namespace

std::span<const FuzzEntry> fuzz_entries() { return ENTRIES; }

FuzzEntryFunction* fuzz_entry(std::string_view name) {
    for (const FuzzEntry& entry : ENTRIES) {
        if (entry.name == name) return entry.run;
    }
    std::fprintf(stderr, "no fuzz entry named %s\n", std::string(name).c_str());
    std::abort();
}

}  // namespace vt::fuzz

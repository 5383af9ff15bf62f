// libFuzzer target: the frame decoder and the message decoder on arbitrary bytes, given at once
// and in pieces of random sizes (as a socket delivers them): both ways give the same frames.
// Build with clang and -DORBISK_FUZZ=ON; run build-fuzz/wire/wire_fuzz. Inputs may be as long as
// a request frame (the default -max_len is set to it).
#include "wire/Protocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orbisk::wire;

// The frames until the end or the first fault; the fault's text last, when there is one.
std::vector<std::string> frames(std::string_view bytes, std::uint64_t seed, bool in_pieces) {
    FrameDecoder decoder(max_request_payload);
    std::vector<std::string> out;
    try {
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t n = bytes.size() - at;
            if (in_pieces) {
                seed = seed * 6364136223846793005u + 1442695040888963407u;
                n = std::min<std::size_t>(n, 1 + (seed >> 33) % 97);
            }
            decoder.feed(bytes.substr(at, n));
            at += n;
            while (auto payload = decoder.next()) out.push_back(*payload);
        }
        decoder.finish();
    } catch (const ProtocolError&) {
        out.push_back("fault");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static std::string max_len = "-max_len=" + std::to_string(max_request_payload + frame_header_size);
    static char** args = new char*[std::size_t(*argc) + 2];
    for (int i = 0; i < *argc; ++i) args[i] = (*argv)[i];
    args[(*argc)++] = max_len.data();
    args[*argc] = nullptr;
    *argv = args;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint64_t seed = 1469598103934665603u;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 16); ++i) seed = (seed ^ data[i]) * 1099511628211u;
    const std::vector<std::string> whole = frames(bytes, seed, false);
    if (frames(bytes, seed, true) != whole) std::abort();
    for (const std::string& payload : whole) {
        if (payload == "fault") break;
        try {
            Message m = decode(payload);
            if (encode(m) != payload) std::abort();
        } catch (const ProtocolError&) {
        }
    }
    return 0;
}

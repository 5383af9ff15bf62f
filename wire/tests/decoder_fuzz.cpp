// libFuzzer target: the frame decoder and the message decoder on arbitrary bytes.
// Build with -DORBISK_FUZZ=ON and clang; run build/wire/wire_fuzz.
#include "wire/Protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbisk::wire;
    FrameDecoder decoder(64 * 1024);
    try {
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data), size));
        while (auto payload = decoder.next()) {
            try {
                Message m = decode(*payload);
                if (encode(m) != *payload) std::abort();
            } catch (const ProtocolError&) {
            }
        }
        decoder.finish();
    } catch (const ProtocolError&) {
    }
    return 0;
}

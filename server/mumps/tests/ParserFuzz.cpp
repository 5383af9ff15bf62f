// libFuzzer target: any bytes given to the parser either parse or raise MError.

#include "server/mumps/Errors.h"
#include "server/mumps/Parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        orbisk::mumps::parse(text);
    } catch (const orbisk::mumps::MError&) {
    }
    try {
        orbisk::mumps::parse_expression(text);
    } catch (const orbisk::mumps::MError&) {
    }
    return 0;
}

// libFuzzer target: any bytes given to the parser either parse or raise MError, and the tree it
// builds is scanned and freed without exhausting the stack.
//
// Inputs may be as long as a request frame (the default -max_len is set to it). A long line is
// also made from a short input: "*" and two bytes n, then a pattern, repeats the pattern n * 8
// times (up to a frame), so that the fuzzer reaches lines like S X=1+1+...+1 of 200,000 operators.

#include "server/mumps/Access.h"
#include "number/Errors.h"
#include "server/mumps/Parser.h"
#include "wire/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void parse_all(std::string_view text) {
    try {
        orbisk::mumps::Line line = orbisk::mumps::parse(text);
        (void)orbisk::mumps::may_write(line);
    } catch (const orbisk::mumps::MError&) {
    }
    try {
        auto e = orbisk::mumps::parse_expression(text);
        (void)orbisk::mumps::may_write(*e);
    } catch (const orbisk::mumps::MError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static std::string max_len = "-max_len=" + std::to_string(orbisk::wire::max_request_payload);
    static char** args = new char*[std::size_t(*argc) + 2];
    for (int i = 0; i < *argc; ++i) args[i] = (*argv)[i];
    args[(*argc)++] = max_len.data();
    args[*argc] = nullptr;
    *argv = args;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parse_all(text);
    if (size > 3 && text[0] == '*') {
        const std::size_t times = (std::size_t(data[1]) << 8 | data[2]) * 8;
        const std::string_view pattern = text.substr(3);
        std::string line = "S X=1";
        while (times > 0 && line.size() + pattern.size() <= orbisk::wire::max_request_payload &&
               line.size() < 5 + times * pattern.size())
            line += pattern;
        parse_all(line);
    }
    return 0;
}

#pragma once
// A stand-in for lp in server tests: a shell script in a test's folder, named by
// ORBISK_PRINT_COMMAND while the object lives. The script sees lp's arguments ("-d", queue,
// "--", file) and $DIR, the folder it lives in.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbisk::testing {

class StandInPrinter {
public:
    StandInPrinter(const std::filesystem::path& dir, const std::string& body) : dir_(dir / "printer") {
        std::filesystem::create_directories(dir_);
        const std::filesystem::path script = dir_ / "lp";
        std::ofstream(script) << "#!/bin/sh\nDIR='" << dir_.string() << "'\n" << body << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("ORBISK_PRINT_COMMAND", script.c_str(), 1);
    }
    ~StandInPrinter() { unsetenv("ORBISK_PRINT_COMMAND"); }
    StandInPrinter(const StandInPrinter&) = delete;
    StandInPrinter& operator=(const StandInPrinter&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // The lines of a file the script wrote in $DIR ("" lines when it has none).
    std::vector<std::string> lines(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool has(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
    void touch(const std::string& name) const { std::ofstream(dir_ / name) << "\n"; }

    // Writes the arguments one per line into $DIR/args.
    static constexpr const char* record_arguments = R"(for a in "$@"; do printf '%s\n' "$a"; done > "$DIR/args")";

private:
    std::filesystem::path dir_;
};

}  // namespace orbisk::testing

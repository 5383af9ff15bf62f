/*
 * Makes a unique folder under TMPDIR (or /tmp when unset or empty) and removes it with its
 * contents on destruction; copies are barred so that a single owner deletes it.
 */
#pragma once
// A fresh namespace file in the test's temporary folder, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace orbisk::store::testing {

class TempFile {
public:
    TempFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/store-XXXXXX";
        // When mkdtemp fails, dir_ stays empty and path() becomes the bare relative name ns.db.
        dir_ = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::filesystem::path path() const { return dir_ / "ns.db"; }

private:
    std::filesystem::path dir_;
};

}  // namespace orbisk::store::testing

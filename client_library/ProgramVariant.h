#pragma once
// Which of the three programs this process is. Set once in each program's
// main(); the client library's procedures follow it where the programs differ.

namespace orbisk::client {

enum class ProgramVariant {
    Returns,            // Malvorin
    ReturnsOlderBuild,  // Malvorind
    OwnConsumption,     // Selvan
};

void set_program_variant(ProgramVariant variant);
ProgramVariant program_variant();

// Sets the variant for one scope and restores the previous one; for tests.
class ScopedProgramVariant {
public:
    explicit ScopedProgramVariant(ProgramVariant variant)
        : previous_(program_variant())
    {
        set_program_variant(variant);
    }
    ~ScopedProgramVariant() { set_program_variant(previous_); }
    ScopedProgramVariant(const ScopedProgramVariant&) = delete;
    ScopedProgramVariant& operator=(const ScopedProgramVariant&) = delete;

private:
    ProgramVariant previous_;
};

}  // namespace orbisk::client

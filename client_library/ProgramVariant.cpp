/*
 * Holds the process's program variant in one atomic, which is Returns until set_program_variant
 * changes it.
 */
#include "ProgramVariant.h"

#include <atomic>

namespace orbisk::client {

namespace {
std::atomic<ProgramVariant> current_variant{ProgramVariant::Returns};
}

void set_program_variant(ProgramVariant variant)
{
    current_variant.store(variant);
}

ProgramVariant program_variant()
{
    return current_variant.load();
}

}  // namespace orbisk::client

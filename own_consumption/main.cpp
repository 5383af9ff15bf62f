#include "SelvanMain.h"

#include "ProgramVariant.h"

// Sets the own-consumption program variant, then hands over to selvan_main.
int main(int argc, char** argv)
{
    orbisk::client::set_program_variant(orbisk::client::ProgramVariant::OwnConsumption);
    return orbisk::selvan::selvan_main(argc, argv);
}

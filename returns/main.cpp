/*
 * Starts the returns program in this build's variant, with the positions window setup.
 */
#include "ReturnsMain.h"
#include "positions/FMPos.h"

int main(int argc, char** argv)
{
    return orbisk::returns::returns_main(argc, argv, orbisk::client::ProgramVariant::ORBISK_VARIANT,
                                         orbisk::returns::positions::einrichten);
}

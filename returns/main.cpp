#include "ReturnsMain.h"

int main(int argc, char** argv)
{
    return orbisk::returns::returns_main(argc, argv, orbisk::client::ProgramVariant::ORBISK_VARIANT);
}

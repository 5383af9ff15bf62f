#pragma once
// Puts the register's working windows into the main window's seams (ArbeitsFenster): the
// filter dialog, the return-kind and return-type editors and the company parameters, each
// created on use, shown modal with the main window as owner and unloaded afterwards; the
// about box, modeless without owner, one at a time.
namespace orbisk::returns {

class FMStart;

void registerfenster_einsetzen(FMStart& start);

}  // namespace orbisk::returns

#include "DemoPrinters.h"

namespace orbisk::demo {

// Every workstation ("*") gets two printers and the fax printer; the two are the server's
// printers (^DRU("SYS",id) = name). The fax printer is no server printer: its button prepares
// a fax, which goes to the fax device.
void write_printers(store::Connection& c) {
    c.set("DRU", {"SYS", "LASER1"}, "Laser Einkauf");
    c.set("DRU", {"SYS", "LASER2"}, "Laser Lager");
    c.set("DRU", {"WS", "*"}, "LASER1|Laser Einkauf|0|LASER2|Laser Lager|0|FAX|Fax|1");
}

}  // namespace orbisk::demo

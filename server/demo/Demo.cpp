#include "Demo.h"
#include "DemoPrinters.h"
#include "DemoReturns.h"
#include "DemoSales.h"
#include "DemoSearch.h"
#include "DemoSelvan.h"
#include "Fields.h"

#include "Personnel.h"

#include <string>

namespace orbisk::demo {

namespace {


// ^FA(0): field 2 is the business year the login reads. ^FA(company): name, street, city.
void write_companies(store::Connection& c) {
    c.set("FA", {"0"}, join_fields({"ORBISK", "2025"}));
    c.set("FA", {"1"}, join_fields({"Tavelund Handels GmbH", "K|nigstra~e 14", "M}nster"}));
    c.set("FA", {"2"}, join_fields({"Tavelund S}d M]LLER KG", "Gr}ner Weg 3", "N}rnberg"}));
}

}  // namespace

void write_demo_data(store::Connection& connection, const Options& options) {
    store::Transaction tx(connection, true);
    write_companies(connection);
    for (std::string_view firma : demo_companies) {
        write_articles(connection, firma, article_count(firma, options.size));
        write_partners(connection, firma, options.size);
        write_position_articles(connection, firma);
    }
    write_personnel(connection, options);
    const int today = today_day_count();
    for (std::string_view firma : demo_companies) write_returns(connection, firma, options.size, today);
    // Own consumption (Selvan).
    for (std::string_view firma : demo_companies) write_own_consumption(connection, firma, options.size, today);
    write_printers(connection);
    // Sales: cash receipts and orders for the position editor's sale search.
    for (std::string_view firma : demo_companies) write_sales(connection, firma, options.size, today);
    tx.commit();
}

}  // namespace orbisk::demo

// Articles for the position editor: every combination of units and factors the quantity fields
// meet (zero factors, differing price quantities, loose goods with decimals), collective
// articles, a locked type and inactive articles. Numbered from 900001 in both companies.

#include "DemoSearch.h"

#include "server/routines/SearchIndex.h"

namespace orbisk::demo {

namespace {

struct PositionArticle {
    const char* anr;
    const char* text;       // description, 7-bit
    const char* type;       // "N", "LS", "B1"
    const char* active;     // "J", "N", "Z"
    const char* vke;        // sales unit
    const char* vpe;        // packing unit
    const char* vre;        // accounting unit (the unit of the price)
    const char* ere;        // purchase-invoice unit
    const char* vpi;        // sales units per packing unit
    const char* vrm;        // accounting units per sales unit
    const char* evm;        // accounting units per purchase-invoice unit
    const char* vpm;        // sales price quantity
    const char* epm;        // purchase price quantity
    const char* cost_a;     // current, last and average cost price
    const char* cost_l;
    const char* cost_d;
    bool decimals;
    bool collective;
    const char* ean;        // 13 digits or ""
};

const PositionArticle position_articles[] = {
    {"900001", "Schrauben-Sortiment 240 tlg", "N", "J", "ST", "KAR", "ST", "KAR", "12", "1", "12", "1", "1",
     "8.4", "8.9", "8.65", false, false, "4009000000016"},
    {"900002", "Kabel NYM-J 3x15 Ring", "LS", "J", "ST", "KAR", "M", "M", "5", "50", "1", "100", "100",
     "38.5", "41.2", "39.95", true, false, ""},
    {"900003", "Blumenerde 40 L", "N", "J", "BTL", "PAL", "L", "BTL", "60", "40", "40", "1", "1", ".09",
     ".11", ".1", false, false, ""},
    {"900004", "Wandfarbe wei~ Eimer", "N", "J", "DS", "KAR", "L", "L", "4", "2.5", "1", "1", "10", "4.36",
     "4.5", "4.4", false, false, ""},
    {"900005", "N{gel 25x60 lose", "N", "J", "PAK", "KAR", "ST", "PAK", "10", "250", "250", "100", "100",
     "1.25", "1.3", "1.27", false, false, ""},
    {"900006", "Musterartikel ohne Faktoren", "N", "J", "ST", "ST", "ST", "ST", "0", "1", "0", "1", "0", "3",
     "3.1", "2.95", false, false, ""},
    {"900007", "Sammelartikel Gartenbedarf", "N", "J", "ST", "ST", "ST", "ST", "1", "1", "1", "1", "1", ".5",
     ".6", ".55", false, true, ""},
    {"900008", "Sammelartikel lose Ware", "LS", "J", "KG", "KG", "KG", "KG", "1", "1", "1", "1", "1", "2.2", "2.4",
     "2.3", true, true, ""},
    {"900009", "K{se am St}ck", "LS", "J", "KG", "KAR", "KG", "KG", "5", "1", "1", "1", "1", "12.8", "13.1",
     "12.95", true, false, ""},
    {"900010", "Bestandsartikel gesperrt", "B1", "J", "ST", "KAR", "ST", "ST", "6", "1", "1", "1", "1", "19.9",
     "21", "20.45", false, false, ""},
    {"900011", "Auslaufartikel Gie~kanne", "N", "N", "ST", "ST", "ST", "ST", "1", "1", "1", "1", "1", "6.5",
     "6.6", "6.55", false, false, ""},
    {"900012", "Ausgelistet Rosenschere", "N", "Z", "ST", "ST", "ST", "ST", "1", "1", "1", "1", "1", "11.2",
     "11.4", "11.3", false, false, ""},
};

}  // namespace

void write_position_articles(store::Connection& c, std::string_view firma) {
    const std::string f(firma);
    for (const PositionArticle& a : position_articles) {
        c.set("AA", {f, a.anr, "1"},
              join_fields({search_key(a.text, 20), search_key(a.text, 30), "1", "1", a.type, a.active, a.text, "",
                           "", a.vpe, a.vke, a.vre, a.vpi, a.vrm, a.ere, a.evm, a.vpm, a.epm, "J"}));
        c.set("AA", {f, a.anr, "2"},
              join_fields({std::to_string(first_supplier), a.cost_a, a.cost_l, a.cost_d, "", "",
                           a.decimals ? "V" : "", "", "2", "1", "", "", "", "", a.collective ? "N" : ""}));
        routines::search::index_article(c, firma, a.anr);
        if (*a.ean) c.set("AM", {f, "4", a.ean}, a.anr);
    }
}

}  // namespace orbisk::demo

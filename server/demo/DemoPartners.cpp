// Suppliers ^B(F,"L",nr,1) and customers ^B(F,"K",nr,1), with their collective accounts ^KS and
// customer groups ^KG. Record fields: short name (search key), name, street, postcode, city,
// collective account / customer group, fax, contact person, header flag.

#include "DemoSearch.h"

#include "server/routines/SearchIndex.h"

namespace orbisk::demo {

namespace {

// Surnames are made of a first part and an ending: 100 of them, many with German letters.
constexpr const char* name_starts[] = {"M}", "Schr|", "B{", "K|h", "Gr}n", "[h", "\\l", "]b", "Wei~", "Fr|h"};
constexpr const char* name_ends[] = {"ller", "der", "cker", "ler", "mann", "berg", "ner", "lich", "ke", "hardt"};
constexpr int surname_count = 100;
// The start index is the units digit and the ending index the tens digit: surname(23) takes K|h
// and cker. This gives 100 distinct surnames for 0 to 99, repeating after that.
std::string surname(int i) { return std::string(name_starts[i % 10]) + name_ends[i / 10 % 10]; }
constexpr const char* trades[] = {
    "Holzbau", "Metallwaren", "Elektro", "Gartenbedarf", "Werkzeuge", "Farben", "Sanit{r",
    "B}robedarf", "Gl{ser", "K}chentechnik", "Eisenwaren", "Baustoffe", "Haushaltswaren"};
constexpr const char* forms[] = {"GmbH", "KG", "AG", "GmbH & Co. KG", "e.K.", "OHG"};
constexpr const char* streets[] = {
    "Hauptstra~e", "Bahnhofstra~e", "Gartenweg", "M}hlenweg", "K|nigsallee", "Schlo~platz",
    "Am Gr}nen Hang", "Lindenstra~e", "[u~ere Ringstra~e", "Br}ckenstra~e", "Kirchgasse"};
// The postcode is a string, so 01067 keeps its leading zero in the record; area is the prefix of
// the fax number.
struct City {
    const char* postcode;
    const char* name;
    const char* area;
};
constexpr City cities[] = {
    {"48143", "M}nster", "0251"},   {"50667", "K|ln", "0221"},        {"90402", "N}rnberg", "0911"},
    {"40213", "D}sseldorf", "0211"}, {"01067", "Dresden", "0351"},     {"20095", "Hamburg", "040"},
    {"80331", "M}nchen", "089"},     {"37073", "G|ttingen", "0551"},  {"23552", "L}beck", "0451"},
    {"49074", "Osnabr}ck", "0541"}};

struct Code {
    const char* code;
    const char* text;
};
// These are written under kind L only, and each supplier draws one of these codes.
constexpr Code collective_accounts[] = {
    {"1", "Inland"}, {"2", "EU-Ausland"}, {"3", "Drittl{nder"}, {"4", "Konzerngesellschaften"},
    {"5", "Sonstige Kreditoren"}};
struct Group {
    const char* code;
    const char* text;
    const char* active;
};
// The third field, J or N, is the active flag the Gruppen query filters on; AK is the only
// inactive group.
constexpr Group customer_groups[] = {
    {"EH", "Einzelhandel", "J"}, {"GH", "Gro~handel", "J"},      {"HW", "Handwerk", "J"},
    {"GA", "Gastronomie", "J"},  {"OE", "\\ffentliche Hand", "J"}, {"AK", "Altkunden", "N"}};

constexpr int first_customer = 10001;
// The cash customer is written after the generated customers, with only a short name, a name and
// group EH.
constexpr const char* cash_customer = "99999";

void write_partner(store::Connection& c, std::string_view firma, const char* kind, int nr,
                   const std::string& name, const std::string& short_name, Random& r,
                   std::string_view group, bool header_flag) {
    // Draws the city, a house number from 1 to 120, a six-digit fax number, and the contact's
    // title and surname, in that order, then stores and indexes the record.
    const City& city = r.pick(cities);
    std::string street = std::string(r.pick(streets)) + " " + std::to_string(1 + r.below(120));
    std::string fax = std::string(city.area) + " " + std::to_string(100000 + r.below(900000));
    std::string contact = std::string(r.below(2) ? "Herr " : "Frau ") + surname(r.below(surname_count));
    std::string number = std::to_string(nr), f(firma);
    c.set("B", {f, kind, number, "1"},
          join_fields({short_name, name, street, city.postcode, city.name, group, fax, contact,
                       header_flag ? "1" : ""}));
    routines::search::index_partner(c, firma, kind, number);
}

}  // namespace

void write_partners(store::Connection& c, std::string_view firma, int size) {
    const std::string f(firma);
    for (const Code& a : collective_accounts) c.set("KS", {f, "L", a.code}, a.text);
    for (const Group& g : customer_groups) c.set("KG", {f, g.code}, join_fields({g.text, g.active}));

    Random r(firma == "1" ? 17 : 29);
    size = scaled_size(size);
    // There is one customer per 20 of the scaled size, with at least 40: a size of 10000 gives
    // 500.
    const int suppliers = supplier_count(size), customers = std::max(40, size / 20);
    // Every surname with every trade, then the trade before the surname: unique short names for
    // the first 2,600 suppliers, so that a full short name finds one supplier at every size.
    const int combinations = surname_count * static_cast<int>(std::size(trades));
    for (int i = 0; i < suppliers; ++i) {
        const std::string name = surname(i % surname_count), trade = trades[i / surname_count % std::size(trades)];
        // Example: for supplier 1305, 1305/1300 is odd, so the trade leads; trades[0] and
        // surname(5) give Holzbau [hller.
        std::string base = i / combinations % 2 == 0 ? name + " " + trade : trade + " " + name;
        // Every seventh supplier, starting with the first, gets the header flag.
        write_partner(c, firma, "L", first_supplier + i, base + " " + r.pick(forms), search_key(base), r,
                      collective_accounts[r.below(std::size(collective_accounts))].code, i % 7 == 0);
    }
    for (int i = 0; i < customers; ++i) {
        // Customers draw their surname and trade at random, so their short names can repeat.
        std::string base = surname(r.below(surname_count)) + " " + r.pick(trades);
        write_partner(c, firma, "K", first_customer + i, base, search_key(base), r,
                      customer_groups[i % std::size(customer_groups)].code, false);
    }
    c.set("B", {f, "K", cash_customer, "1"},
          join_fields({"BARVERKAUF", "Barverkauf", "", "", "", "EH", "", "", ""}));
    routines::search::index_partner(c, firma, "K", cash_customer);
}

// Expands each 7-bit umlaut to two letters, uppercases a to z and leaves everything else as it is:
// M}ller Bau becomes MUELLER BAU.
std::string search_key(std::string_view seven_bit, std::size_t max_length) {
    std::string out;
    for (char ch : seven_bit) {
        switch (ch) {
        case '{': case '[': out += "AE"; break;
        case '|': case '\\': out += "OE"; break;
        case '}': case ']': out += "UE"; break;
        case '~': out += "SS"; break;
        default: out += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        }
    }
    // The cut counts expanded letters and comes before trimming, so a cut that lands just after a
    // space leaves no trailing blank.
    if (out.size() > max_length) out.resize(max_length);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace orbisk::demo

// Articles ^AA(F,anr,1..2) with their EANs ^AM, types ^PA(F,35), groups ^PA(F,20/21) and VAT
// codes ^BP(F,5). Texts 7-bit.

#include "DemoSearch.h"

#include "server/routines/SearchIndex.h"

namespace orbisk::demo {

namespace {

// One main group with its sub groups and the nouns that article descriptions start with.
// write_lookups numbers groups and sub groups from 1 in the listed order.
struct MainGroup {
    const char* text;
    std::initializer_list<const char*> sub_groups;
    std::initializer_list<const char*> nouns;
};
// The order is data: an article stores its index plus 1 as its group number, and index 7
// (B}robedarf) gets the reduced VAT code.
const MainGroup main_groups[] = {
    {"Eisenwaren", {"Schrauben", "Muttern und Scheiben", "D}bel", "Beschl{ge"},
     {"Schraube", "Mutter", "Unterlegscheibe", "D}bel", "Scharnier", "T}rdr}cker"}},
    {"Werkzeuge", {"Handwerkzeug", "Elektrowerkzeug", "Messwerkzeug"},
     {"Hammer", "Schraubendreher", "Zange", "Bohrmaschine", "S{ge", "Wasserwaage"}},
    {"Elektro", {"Kabel", "Leuchtmittel", "Schalter", "Batterien", "Verl{ngerungen"},
     {"Kabel", "Gl}hlampe", "LED-Lampe", "Schalter", "Steckdose", "Batterie"}},
    {"Garten", {"Pflanzen", "Erden und D}nger", "Ger{te"},
     {"Blumenerde", "Rasend}nger", "Gie~kanne", "Gartenschlauch", "Spaten", "Rosenschere"}},
    {"Farben und Lacke", {"Wandfarben", "Lacke", "Pinsel und Rollen", "L|semittel"},
     {"Wandfarbe", "Buntlack", "Klarlack", "Pinsel", "Farbrolle", "Verd}nnung"}},
    {"Sanit{r", {"Armaturen", "Rohre", "Dichtungen"},
     {"Mischbatterie", "Duschkopf", "Siphon", "Dichtung", "Kupferrohr", "Absperrventil"}},
    {"Haushalt", {"K}che", "Reinigung", "Aufbewahrung", "Textilien"},
     {"Kochtopf", "Pfanne", "Sp}lmittel", "Besen", "Vorratsdose", "Geschirrtuch"}},
    {"B}robedarf", {"Papier", "Schreibger{te", "Ordnung"},
     {"Kopierpapier", "Kugelschreiber", "Ordner", "Briefumschlag", "Textmarker", "Hefter"}},
};
// The departments ^PA(F,30) are written with the personnel; articles belong to these.
constexpr const char* article_departments[] = {"2", "3", "4", "5", "6"};
constexpr const char* finishes[] = {"verzinkt", "Edelstahl", "schwarz", "wei~", "gr}n", "gro~",
                                    "klein", "Profi", "Standard", "|kologisch"};
constexpr const char* pieces_units[] = {"ST", "PAK", "KAR", "DS", "FL", "BTL"};
constexpr const char* loose_units[] = {"KG", "L", "M"};
// J appears three times in seven entries, so most articles draw it.
constexpr const char* listing_flags[] = {"J", "J", "J", "N", "A", "B", "C"};

// Generated articles count up from here; position articles start at 900001.
constexpr int first_article = 100001;

// Cents as a canonical M number: 1250 is "12.5", 5 is ".05".
std::string money(long cents) {
    // Traced: 1250 gives whole 12, rest 50 and fraction 5, so 12.5. 5 gives no whole part and
    // fraction 05, so .05. 100 gives 1, and 0 gives 0.
    std::string whole = cents >= 100 ? std::to_string(cents / 100) : "";
    int rest = static_cast<int>(cents % 100);
    if (rest == 0) return cents == 0 ? "0" : whole;
    std::string frac = std::to_string(rest / 10) + (rest % 10 ? std::to_string(rest % 10) : "");
    return whole + "." + frac;
}

char check_digit(const std::string& digits) {
    // The weights alternate between 3 and 1 through 4 - weight, starting at 3 for an even digit
    // count and at 1 for an odd one.
    int sum = 0, weight = digits.size() % 2 == 0 ? 3 : 1;  // the digit next to the check weighs 3
    for (char d : digits) {
        sum += (d - '0') * weight;
        weight = 4 - weight;
    }
    // The outer %10 turns a sum already divisible by 10 into check digit 0 instead of 10.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Appends one check digit, so 12 digits become an EAN-13 and 7 digits an EAN-8.
std::string ean(std::string digits) {
    digits += check_digit(digits);
    return digits;
}

// Pads with leading zeros to width and never cuts: padded(5, 10) is 0000000005, while
// padded(1234567, 6) stays seven digits.
std::string padded(long value, int width) {
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Writes groups ^PA(F,20,g), sub groups ^PA(F,21,g,u), the three article types, and VAT codes 1 =
// 19 and 2 = 7, which article field 10 refers to.
void write_lookups(store::Connection& c, const std::string& f) {
    for (std::size_t g = 0; g < std::size(main_groups); ++g) {
        const std::string hg = std::to_string(g + 1);
        c.set("PA", {f, "20", hg}, main_groups[g].text);
        int ug = 0;
        for (const char* sub : main_groups[g].sub_groups) c.set("PA", {f, "21", hg, std::to_string(++ug)}, sub);
    }
    // Type fields: 1 text, 9 "J" = quantities with decimals, 15 "J" = article fields locked.
    auto type = [&](const char* code, const char* text, const char* decimals, const char* locked) {
        // The type record has 15 fields: text first, decimals ninth, locked fifteenth, and all
        // others empty.
        c.set("PA", {f, "35", code},
              join_fields({text, "", "", "", "", "", "", "", decimals, "", "", "", "", "", locked}));
    };
    type("N", "Normalartikel", "N", "N");
    type("LS", "Lose Ware", "J", "N");
    type("B1", "Bestandsartikel gesperrt", "N", "J");
    c.set("BP", {f, "5", "1"}, "19");
    c.set("BP", {f, "5", "2"}, "7");
}

}  // namespace

void write_articles(store::Connection& c, std::string_view firma, int count) {
    const std::string f(firma);
    write_lookups(c, f);
    // A fixed seed per company (4711 for company 1, 815 otherwise) keeps the drawn articles the
    // same from run to run.
    Random r(firma == "1" ? 4711 : 815);
    const int suppliers = supplier_count(count);
    for (int i = 0; i < count; ++i) {
        const std::string anr = std::to_string(first_article + i);
        const int g = r.below(static_cast<int>(std::size(main_groups)));
        const MainGroup& group = main_groups[g];
        const int ug = 1 + r.below(static_cast<int>(group.sub_groups.size()));
        const char* noun = group.nouns.begin()[r.below(static_cast<int>(group.nouns.size()))];
        const std::string description = std::string(noun) + " " + std::to_string(2 + r.below(98)) + " " +
                                        r.pick(finishes);

        // Every ninth article is loose goods, sold with decimals; every 23rd has its fields locked.
        const bool loose = i % 9 == 4;
        // Loose goods win over the lock: article 76 meets both conditions and becomes LS.
        const char* type = loose ? "LS" : i % 23 == 7 ? "B1" : "N";
        const char* unit = loose ? r.pick(loose_units) : r.pick(pieces_units);
        // The two patterns never meet. i%25==3 makes i end in 3 or 8, while i%40==11 makes it end
        // in 1.
        const char* active = i % 25 == 3 ? "N" : i % 40 == 11 ? "Z" : "J";
        // Packed articles hold 1, 6, 11 or 16 per pack; loose goods hold 1.
        const std::string per_pack = std::to_string(loose ? 1 : 1 + r.below(4) * 5);
        // Every thirtieth article, starting with the first, is priced per 100 in both the sales
        // and the purchase price quantity.
        const char* price_quantity = i % 30 == 0 ? "100" : "1";
        c.set("AA", {f, anr, "1"},
              join_fields({search_key(description, 20), search_key(description, 30), std::to_string(g + 1),
                           std::to_string(ug), type, active, description,
                           i % 3 == 0 ? "Qualit{tsware" : "", i % 5 == 0 ? "Nur solange Vorrat reicht" : "",
                           "KAR", unit, unit, per_pack, "1", unit, "1", price_quantity, price_quantity,
                           r.pick(listing_flags)}));

        // Three different cost prices: current (A), last (L) and average (D).
        const long cost = 20 + r.below(20000);
        // Integer arithmetic truncates: cost 1000 with factor 150 gives net 1500, and gross is
        // then 1500*119/100 = 1785 cents.
        const long net = cost * (130 + r.below(70)) / 100;
        const bool reduced_vat = g == 7 || i % 17 == 0;
        const long gross = net * (reduced_vat ? 107 : 119) / 100;
        const std::string supplier = std::to_string(first_supplier + r.below(suppliers));
        const std::string department = r.pick(article_departments);
        // Cost fields: A is the drawn cost, L is 7 to 56 cents above it, and D is 5 percent below
        // it, truncated. Field 10 is the VAT code.
        c.set("AA", {f, anr, "2"},
              join_fields({supplier, money(cost), money(cost + 7 + r.below(50)), money(cost - cost / 20),
                           money(net), money(gross), loose ? "V" : "", "", department,
                           reduced_vat ? "2" : "1", "", "", "", "", i % 50 == 13 ? "N" : ""}));
        // The article is indexed once both of its records exist.
        routines::search::index_article(c, firma, anr);

        // Main EAN: mostly EAN-13, every tenth an EAN-8 with a leading zero, every seventh an
        // in-store "20" number; every fifth article has a further EAN.
        std::string main_ean = i % 10 == 5   ? ean("0" + padded(100000 + i, 6))
                               : i % 7 == 2 ? ean("20" + padded(i, 10))
                                            : ean("400" + padded(1000000 + i, 9));
        // The EAN-8 case is tested first, so article 65, which fits both it and the 20 case, gets
        // an EAN-8. Traced: i = 0 gives 400 followed by 001000000, twelve digits, plus the check
        // digit.
        c.set("AM", {f, "4", main_ean}, anr);
        // i%5==1 and i%10==5 never meet, so EAN-8 articles never get a further EAN. The further
        // EAN is stored under subscript 2.
        if (i % 5 == 1) c.set("AM", {f, "2", ean("401" + padded(2000000 + i, 9))}, anr);
    }
}

}  // namespace orbisk::demo

// Personnel of the two demo companies: users on both sides of the expert level, two Selvan users
// with numeric codes, one inactive user; their departments, master records and passwords (listed
// in docs/login.md). Also the branches, the server list and the returns parameters.
#include "Fields.h"
#include "Personnel.h"

#include "server/login/Binding.h"
#include "server/login/Personnel.h"

#include <string>
#include <vector>

namespace orbisk::demo {
namespace {


// One row per department; each is written for both companies under PA(company,"30",number) as
// name`head`number, so the number is both the subscript and the third field.
struct Department {
    const char* number;
    const char* name;  // 7-bit
    const char* head;
};

// Six departments, written once for each of the two companies, which gives twelve PA(...,"30",...)
// records.
constexpr Department departments[] = {
    {"1", "Gesch{ftsleitung", "1"}, {"2", "Einkauf", "1"},     {"3", "Lager und Versand", "2"},
    {"4", "Verkauf", "1"},          {"5", "Buchhaltung", "1"}, {"6", "EDV und Kasse", "5"},
};

// One row per user; write_personnel_records splits it into two records, one keyed by code and one
// keyed by pnr.
struct User {
    const char* company;
    const char* code;      // 7-bit, upper case; numeric codes are Selvan's personnel codes
    const char* name;      // 7-bit
    const char* pnr;
    const char* department;
    const char* dw;
    const char* bergrp;
    const char* active;
    const char* fax;
    const char* email;
    const char* password;  // demo only: docs/login.md lists them
};

// Codes repeat across the companies because the company is part of every key. Users with "N" in
// active cannot be bound, since make_binding requires field 6 to be "J". With the expert level set
// to "7" below, bergrp 7, 8 and 9 are experts and 6 is not.
constexpr User users[] = {
    {"1", "ADM", "J}rgen Wei~", "101", "1", "201", "9", "J", "0251 4711-99", "j.weiss@tavelund.example", "Tavelund-Adm1"},
    {"1", "EXP", "Bj|rn K|hler", "102", "3", "231", "7", "J", "0251 4711-98", "b.koehler@tavelund.example", "Retouren-Exp1"},
    {"1", "SAB", "Sabine M}ller", "103", "4", "241", "6", "J", "0251 4711-97", "s.mueller@tavelund.example", "Verkauf-Sab1"},
    {"1", "4711", "G}nter Strau~", "104", "3", "232", "8", "J", "0251 4711-98", "g.strauss@tavelund.example", "Selvan-4711"},
    {"1", "4712", "[nne \\lmann", "105", "2", "221", "7", "J", "0251 4711-96", "a.oelmann@tavelund.example", "Selvan-4712"},
    {"1", "ALT", "Otto ]bel", "106", "5", "251", "7", "N", "0251 4711-95", "o.uebel@tavelund.example", "Ehemalig-Alt1"},
    {"2", "ADM", "Hans-J}rgen Gro~", "201", "1", "301", "9", "J", "0911 5150-99", "h.gross@tavelund-sued.example", "Tavelund-Adm2"},
    {"2", "EXP", "M{rta \\zt}rk", "202", "3", "331", "7", "J", "0911 5150-98", "m.oeztuerk@tavelund-sued.example", "Retouren-Exp2"},
    {"2", "LAG", "Lars L{mmle", "203", "3", "332", "6", "J", "0911 5150-98", "l.laemmle@tavelund-sued.example", "Lager-Lag2"},
    {"2", "4721", "Ute S}~mann", "204", "3", "333", "8", "J", "0911 5150-98", "u.suessmann@tavelund-sued.example", "Selvan-4721"},
    {"2", "4722", "Kai M|ller", "205", "4", "341", "7", "J", "0911 5150-97", "k.moeller@tavelund-sued.example", "Selvan-4722"},
    {"2", "ALT", "Gerda Wei~haupt", "206", "5", "351", "6", "N", "0911 5150-95", "g.weisshaupt@tavelund-sued.example", "Ehemalig-Alt2"},
};

// Branch records under FA(company,branch) hold name`street`city; each company gets branch 0 and
// branches 1 and 2.
void write_branches(store::Connection& c) {
    c.set("FA", {"1", "0"}, join_fields({"Zentrale M}nster", "K|nigstra~e 14", "M}nster"}));
    c.set("FA", {"1", "1"}, join_fields({"Filiale Osnabr}ck", "Gro~e Stra~e 7", "Osnabr}ck"}));
    c.set("FA", {"1", "2"}, join_fields({"Filiale K|ln", "Hohe Stra~e 50", "K|ln"}));
    c.set("FA", {"2", "0"}, join_fields({"Zentrale N}rnberg", "Gr}ner Weg 3", "N}rnberg"}));
    c.set("FA", {"2", "1"}, join_fields({"Filiale F}rth", "Schwabacher Stra~e 12", "F}rth"}));
    c.set("FA", {"2", "2"}, join_fields({"Filiale W}rzburg", "Domstra~e 9", "W}rzburg"}));
}

// Password hashing needs the services built here. With minimum_hash_limits the Argon2id limits
// drop to login::minimum_limits(); otherwise they stay 0, which LoginServices treats as the
// interactive defaults.
void write_personnel_records(store::Connection& c, const Options& options) {
    login::LoginServices services;
    services.server_key = options.server_key;
    if (options.minimum_hash_limits) {
        const login::HashLimits min = login::minimum_limits();
        services.pwhash_opslimit = min.opslimit;
        services.pwhash_memlimit = min.memlimit;
    }
    // Departments are written before any user, and they are the same for both companies.
    for (const char* company : {"1", "2"})
        for (const Department& d : departments)
            c.set("PA", {company, "30", d.number}, join_fields({d.name, d.head, d.number}));
    // Each user is written into personnel_global as two records. E(code) holds
    // name`pnr`department`dw`bergrp`active, which puts bergrp at field 5 and active at field 6, as
    // make_binding reads them. B(pnr) holds fax`email.
    for (const User& u : users) {
        const std::string_view personnel = login::personnel_global;
        c.set(personnel, {u.company, "E", u.code}, join_fields({u.name, u.pnr, u.department, u.dw, u.bergrp, u.active}));
        c.set(personnel, {u.company, "B", u.pnr}, join_fields({u.fax, u.email}));
        // Without a server key no password is stored, so no demo user can log in; the search test
        // relies on this.
        if (!options.server_key.empty()) login::set_password(c, services, u.company, u.code, u.password);
        // Selvan's personnel codes: the code itself and the name.
        if (std::string_view(u.code).find_first_not_of("0123456789") == std::string_view::npos)
            c.set("PA", {u.company, "101", u.code}, join_fields({u.code, u.name}));
    }
}

// Texts in window form (ISO 8859-1), as the server dialog writes them.
void write_server_list(store::Connection& c) {
    // One record per entry, as seven grave-separated fields; the first three entries differ in
    // name, second and third field, port and the sixth field.
    c.set("KASSA", {"0"}, join_fields({"Tavelund Zentrale", "1", "0", "127.0.0.1", "1973", "ORBISK", "0"}));
    // The literal is split after "\xfc" because a hex escape takes every hex digit that follows
    // it, and 'd' is a hex digit.
    c.set("KASSA", {"1"}, join_fields({"Tavelund S\xfc" "d", "2", "0", "127.0.0.1", "1973", "ORBISK", "0"}));
    c.set("KASSA", {"2"}, join_fields({"Testsystem", "1", "1", "127.0.0.1", "1974", "TEST", "0"}));
}

// MALVORIN.Para: expert from group 7, delivery notes from 5, booking from 3, head texts 1-3.
void write_parameters(store::Connection& c) {
    // expert_level reads field 2, so "7" makes BERGRP 7 and above expert in both companies.
    // Without this record the level would fall back to 9, and only the ADM users would be experts.
    c.set(login::para_global, {"1"}, join_fields({"1", "7", "5", "3", "A", "1", "2", "3"}));
    c.set(login::para_global, {"2"}, join_fields({"2", "7", "5", "3", "D", "1", "2", "3"}));
}

}  // namespace

// Writes the four groups of records in turn into the given connection; no transaction is opened
// here.
void write_personnel(store::Connection& connection, const Options& options) {
    write_branches(connection);
    write_personnel_records(connection, options);
    write_server_list(connection);
    write_parameters(connection);
}

}  // namespace orbisk::demo

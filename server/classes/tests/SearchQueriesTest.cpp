// The partner search KkrSuche of QX.Windows and the lookups SaKontoBez and Gruppen.

#include "server/classes/Registry.h"
#include "server/login/Binding.h"
#include "server/login/Gate.h"
#include "number/Errors.h"
#include "server/objects/tests/ObjectsFixture.h"
#include "server/routines/SearchIndex.h"

namespace orbisk::classes {
namespace {

using wire::Value;

// Object tests with the classes registered; the helpers below run a named query the way a client
// does, and store partner records together with their search index.
class SearchQueriesTest : public objects::testing::ObjectsTest {
protected:
    // Registration happens in the constructor, so every test body can open QX.Windows,
    // QX.KontoSammelKontoKreis and QX.ParKundenGruppen queries by name.
    SearchQueriesTest() { register_classes(classes_); }

    // Every row of the query, read in batches as a client does.
    std::vector<std::vector<std::string>> query(const std::string& class_name, const std::string& name,
                                                const std::vector<std::string>& args) {
        // The handle from the open reply identifies the result set in the execute call and in each
        // following next call.
        auto handle = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{class_name, name})).handle;
        std::vector<Value> values;
        for (const std::string& a : args) values.push_back(Value::text(a));
        auto reply = ok(wire::ResultSetExecute{handle, values, 0});
        std::vector<std::vector<std::string>> out;
        // Each reply must hold Rows. Any other alternative makes std::get throw, which fails the
        // test. Batches are copied as raw bytes until one carries end, so 600 matches may span
        // several replies.
        for (;;) {
            const auto& rows = std::get<wire::Rows>(reply);
            for (const auto& row : rows.rows) {
                out.emplace_back();
                for (const Value& v : row) out.back().push_back(v.bytes);
            }
            if (rows.end) return out;
            reply = ok(wire::ResultSetNext{handle, 0});
        }
    }
    // at() throws on a row shorter than i+1 columns, which fails the test instead of reading past
    // the row.
    std::vector<std::string> column(const std::vector<std::vector<std::string>>& rows, std::size_t i) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.at(i));
        return out;
    }

    // Stores the record at ^B(1,kind,nr,1) of company 1 and then indexes that partner, in the same
    // order the demo data uses.
    void partner(const std::string& kind, const std::string& nr, const std::string& record) {
        set_global("B", {"1", kind, nr, "1"}, record);
        routines::search::index_partner(*store_, "1", kind, nr);
    }
};

// The arguments are company, kind, short-name prefix and account or group code. Each row holds
// number, short name, name, postcode and street. 70003 is written first, yet it comes back last.
TEST_F(SearchQueriesTest, KkrSucheFindsByShortNamePrefixAndGroup) {
    partner("L", "70003", "MUELLER HOLZ`M}ller Holz GmbH`Gartenweg 3`48143`M}nster`2`0251 1`Herr M}ller`1");
    partner("L", "70001", "MUELLER BAU`M}ller Bau KG`[u~ere Ringstra~e 1`01067`Dresden`1```");
    partner("L", "70002", "MUELLER BAU`M}ller Bau Nord`Weg 2`20095`Hamburg`2```");
    partner("L", "70004", "SCHROEDER`Schr|der`Weg 4`50667`K|ln`1```");
    partner("K", "10001", "MUELLER`M}ller Kunde`Weg 5`80331`M}nchen`GH```");

    auto rows = query("QX.Windows", "KkrSuche", {"1", "L", "MUELLER", ""});
    EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"70001", "70002", "70003"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"70001", "MUELLER BAU", "M}ller Bau KG", "01067",
                                                 "[u~ere Ringstra~e 1"}))
        << "name and street stay 7-bit, the postcode keeps its leading zero";
    // Code 2 keeps the suppliers whose sixth field is 2 and drops 70001, whose field is 1.
    EXPECT_EQ(column(query("QX.Windows", "KkrSuche", {"1", "L", "MUELLER", "2"}), 0),
              (std::vector<std::string>{"70002", "70003"}));
    EXPECT_EQ(column(query("QX.Windows", "KkrSuche", {"1", "K", "M", ""}), 0), (std::vector<std::string>{"10001"}));
    // The only customer, 10001, is in group GH, so EH finds nothing.
    EXPECT_EQ(column(query("QX.Windows", "KkrSuche", {"1", "K", "M", "EH"}), 0), (std::vector<std::string>{}));
    EXPECT_TRUE(query("QX.Windows", "KkrSuche", {"1", "L", "MUELLERX", ""}).empty());
    EXPECT_TRUE(query("QX.Windows", "KkrSuche", {"2", "L", "M", ""}).empty()) << "another company";
    EXPECT_TRUE(query("QX.Windows", "KkrSuche", {"1", "X", "M", ""}).empty());
    EXPECT_TRUE(query("QX.Windows", "KkrSuche", {"", "L", "M", ""}).empty()) << "no company";
}

// All 600 customers, whose short names run from HANDEL 0 to HANDEL 6, must come back. HAENDLER
// shares only HA with the prefix and stays out.
TEST_F(SearchQueriesTest, KkrSucheGivesEveryMatchForTheClientToCut) {
    // One transaction holds all 601 writes and is committed before the query reads them.
    store::Transaction tx(*store_, true);
    for (int i = 0; i < 600; ++i) {
        std::string nr = std::to_string(20000 + i);
        partner("K", nr, "HANDEL " + std::to_string(i % 7) + "`Handel`Weg`12345`Ort`EH```");
    }
    partner("K", "30000", "HAENDLER`H{ndler`Weg`12345`Ort`EH```");
    tx.commit();
    auto rows = query("QX.Windows", "KkrSuche", {"1", "K", "HANDEL", ""});
    ASSERT_EQ(rows.size(), 600u);
    EXPECT_EQ(rows.front()[1], "HANDEL 0");
    EXPECT_EQ(rows.back()[1], "HANDEL 6");
}

// Records exist for company 1 and a personnel record for user LAG of company 2. The session is
// then bound to that user and given a gate, after which every company 1 query returns nothing.
TEST_F(SearchQueriesTest, AProgramSessionReadsOnlyItsLoginsCompany) {
    partner("L", "70001", "A`A`W`1`O`1```");
    set_global("KS", {"1", "L", "1"}, "Inland");
    set_global("KG", {"1", "GH"}, "Gro~handel`J");
    set_global("PERS", {"2", "E", "LAG"}, "Name`1`1`1`6`J");
    static login::LoginServices services;  // outlives the session
    session_ = std::make_unique<objects::ObjectSession>(classes_, *m_, true);
    login::attach(*m_, services, true);
    login::bind_new(*m_, "2", "LAG");
    session_->set_gate(login::request_gate(*m_));
    // Company 1 is as unknown to a user of company 2 as a company that does not exist.
    EXPECT_TRUE(query("QX.Windows", "KkrSuche", {"1", "L", "A", ""}).empty());
    EXPECT_TRUE(query("QX.KontoSammelKontoKreis", "SaKontoBez", {"1", "L", "", ""}).empty());
    EXPECT_TRUE(query("QX.ParKundenGruppen", "Gruppen", {"01", "", ""}).empty());
}

// The ^KS codes are written 2 before 1 and come back as 1, 2; the K account 9 is not listed for
// kind L. Gruppen with J returns the active EH and GH by code, without AK, which is marked N. An
// empty flag returns all three.
TEST_F(SearchQueriesTest, CollectiveAccountsAndCustomerGroupsByCode) {
    set_global("KS", {"1", "L", "2"}, "EU-Ausland");
    set_global("KS", {"1", "L", "1"}, "Inland");
    set_global("KS", {"1", "K", "9"}, "Debitoren");
    set_global("KG", {"1", "GH"}, "Gro~handel`J");
    set_global("KG", {"1", "AK"}, "Altkunden`N");
    set_global("KG", {"1", "EH"}, "Einzelhandel`J");

    EXPECT_EQ(query("QX.KontoSammelKontoKreis", "SaKontoBez", {"1", "L", "", ""}),
              (std::vector<std::vector<std::string>>{{"1", "Inland"}, {"2", "EU-Ausland"}}));
    EXPECT_EQ(query("QX.ParKundenGruppen", "Gruppen", {"1", "", "J"}),
              (std::vector<std::vector<std::string>>{{"EH", "Einzelhandel"}, {"GH", "Gro~handel"}}));
    EXPECT_EQ(query("QX.ParKundenGruppen", "Gruppen", {"1", "", ""}).size(), 3u);
}

}  // namespace
}  // namespace orbisk::classes

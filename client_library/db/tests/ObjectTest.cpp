// Server objects, class objects, result sets and relationships through the client component,
// against the real server, with the runtime's test classes Test.Kopf and Test.Pos
// (server/objects/tests/TestClasses.h) beside the server's own. The sessions are administrator
// sessions: a program session reaches the test classes only once a user is logged in.

#include "db/Factory.h"

#include "server/classes/Registry.h"
#include "server/objects/tests/TestClasses.h"
#include "server/testing/TestServer.h"

#include <gtest/gtest.h>


namespace orbisk::db {
namespace {

using namespace std::chrono_literals;
using orbisk::testing::TestServer;

const objects::ClassRegistry& test_classes() {
    static const objects::ClassRegistry registry = [] {
        objects::ClassRegistry r;
        classes::register_classes(r);
        objects::testing::register_test_classes(r);
        return r;
    }();
    return registry;
}

class ObjectTest : public ::testing::Test {
protected:
    ObjectTest() : server_(TestServer::Options{nullptr, &test_classes()}) {
        // Header 1 with positions 10, 2 and 1, stored in that order.
        server_.xecute("S ^TKOPF(1)=\"M}LLER`3`58074`1\",^TKOPF(1,\"B\")=\"erste\",^TCNT(\"KOPF\")=1");
        server_.xecute("S ^TPOS(1,10)=\"10`Pos 10\",^TPOS(1,2)=\"2`Pos 2\",^TPOS(1,1)=\"1`Pos 1\"");
        connect(f_);
    }

    void connect(Factory& f) {
        ASSERT_TRUE(f.Connect(QString::fromStdString(server_.connect_string()))) << f.last_error().toStdString();
    }

    std::string global(const std::string& ref) { return server_.xecute("S P0=$G(" + ref + ")"); }

    Options options() const {
        Options o;
        o.call_timeout = 10s;
        o.admin_key = server_.admin_key();
        return o;
    }

    TestServer server_;
    Factory f_{options()};
};

TEST_F(ObjectTest, OpenIdBringsEveryPropertyInOneRoundTrip) {
    std::uint64_t start = f_.round_trips();
    ServerObject kopf = f_.OpenId("test.kopf", "1");
    EXPECT_EQ(kopf.get("NAME").to_bytes(), "M}LLER");
    EXPECT_EQ(kopf.get("menge").to_int(), 3);
    EXPECT_EQ(kopf.get("Datum").to_date(), QDate(2000, 1, 1));
    EXPECT_TRUE(kopf.get("Aktiv").to_bool());
    EXPECT_EQ(kopf.get("Bemerkung").to_string(), "erste");
    EXPECT_EQ(kopf.sys_ID(), "1");
    EXPECT_EQ(f_.round_trips() - start, 1u);
    EXPECT_EQ(kopf.call("NameLogicalToODBC", {kopf.get("Name")}).to_string(), QString::fromUtf8("MüLLER"));
}

TEST_F(ObjectTest, ErrorsTellWhatIsUnknown) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t number;
    } cases[] = {
        {"class", [&] { f_.OpenId("Test.Nix", "1"); }, wire::error::unknown_class},
        {"class of a class object", [&] { f_.ClassObject("Test.Nix").call("Tausch"); }, wire::error::unknown_class},
        {"id", [&] { f_.OpenId("Test.Kopf", "99"); }, wire::error::no_object},
        {"property", [&] { f_.OpenId("Test.Kopf", "1").get("Farbe"); }, wire::error::unknown_property},
        {"property written", [&] {
             ServerObject k = f_.OpenId("Test.Kopf", "1");
             k.set("Farbe", "rot");
             k.sys_Save();
         }, wire::error::unknown_property},
        {"method", [&] { f_.OpenId("Test.Kopf", "1").call("Fliegen"); }, wire::error::unknown_method},
        {"class method", [&] { f_.ClassObject("Test.Kopf").call("Fliegen"); }, wire::error::unknown_method},
        {"relationship", [&] {
             QString key;
             f_.OpenId("Test.Kopf", "1").relationship("Kinder").Next(key);
         }, wire::error::unknown_relationship},
        {"query", [&] { f_.ResultSet("Test.Kopf", "Keine"); }, wire::error::unknown_query},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.description().toStdString();
            EXPECT_EQ(e.is_no_object(), c.number == wire::error::no_object) << c.what;
            EXPECT_FALSE(e.description().isEmpty()) << c.what;
        }
    }
    EXPECT_TRUE(f_.IsConnected());
}

TEST_F(ObjectTest, ByReferenceArgumentsComeBackInEveryKind) {
    // Tausch swaps its first two by-reference arguments and leaves the third.
    const Value kinds[] = {Value(), Value::bytes("M\xfc\xff`|"), Value(-1.25), Value(true), Value(QDate(2000, 1, 1))};
    for (const Value& a : kinds)
        for (const Value& b : kinds) {
            Value x = a, y = b, z = 7;
            EXPECT_EQ(f_.ClassObject("Test.Kopf").call("Tausch", {Ref(x), Ref(y), Ref(z)}).to_string(), "getauscht");
            EXPECT_EQ(x.to_bytes(), b.to_bytes());
            EXPECT_EQ(y.to_bytes(), a.to_bytes());
            EXPECT_EQ(z.to_int(), 7);
        }
    // Into typed variables.
    QString text = "Text";
    QDate date(2024, 2, 29);
    f_.ClassObject("Test.Kopf").call("Tausch", {Ref(text), Ref(date), 0});
    EXPECT_EQ(date, QDate());  // the text "Text" is no date
    EXPECT_EQ(text, QString::number(QDate(1840, 12, 31).daysTo(QDate(2024, 2, 29))));

    ServerObject kopf = f_.OpenId("Test.Kopf", "1");
    int old = 0;
    kopf.call("Verdoppeln", {Ref(old)});
    EXPECT_EQ(old, 3);
    EXPECT_EQ(kopf.get("Menge").to_int(), 6);

    QString posnr = "4";
    ServerObject pos = f_.New("Test.Pos", Ref(posnr));
    EXPECT_EQ(posnr, "vergeben 4");
    EXPECT_EQ(pos.get("Posnr").to_int(), 4);
    EXPECT_EQ(pos.sys_ID(), "");
}

TEST_F(ObjectTest, RelationshipWalksInCollationOrderFromBatches) {
    ServerObject kopf = f_.OpenId("Test.Kopf", "1");
    Relationship positions = kopf.relationship("Positionen");
    std::uint64_t start = f_.round_trips();
    std::vector<QString> keys, texts;
    QString key;
    for (positions.Next(key); !key.isEmpty(); positions.Next(key)) {
        keys.push_back(key);
        texts.push_back(positions.GetAt(key).get("Text").to_string());
    }
    EXPECT_EQ(keys, (std::vector<QString>{"1", "2", "10"}));
    EXPECT_EQ(texts, (std::vector<QString>{"Pos 1", "Pos 2", "Pos 10"}));
    EXPECT_EQ(f_.round_trips() - start, 2u);  // the keys, the members
    EXPECT_TRUE(positions.GetAt(Value(3)).is_nothing());
}

TEST_F(ObjectTest, ParentSaveStoresMembersChangedThroughGetAtButNotClosedOnes) {
    ServerObject kopf = f_.OpenId("Test.Kopf", "1");
    Relationship positions = kopf.relationship("Positionen");
    positions.GetAt(2).set("Text", QString::fromUtf8("geändert"));
    ServerObject ten = positions.GetAt(10);
    ten.set("Text", "verworfen");
    ten.sys_close();
    kopf.set("Bemerkung", "zweite");
    kopf.sys_Save();
    EXPECT_EQ(global("^TPOS(1,2)"), "2`ge\xe4ndert");
    EXPECT_EQ(global("^TPOS(1,10)"), "10`Pos 10");
    EXPECT_EQ(global("^TKOPF(1,\"B\")"), "zweite");
}

TEST_F(ObjectTest, AWalkAndItsParentCloseTogetherInOneRoundTrip) {
    ServerObject kopf = f_.OpenId("Test.Kopf", "1");
    Relationship positions = kopf.relationship("Positionen");
    std::vector<ServerObject> walk{kopf};
    Value key;
    for (positions.Next(Ref(key)); !key.is_empty(); positions.Next(Ref(key))) walk.push_back(positions.GetAt(key));
    walk.back().set("Text", "verworfen");
    walk.push_back(ServerObject());  // nothing is left alone
    walk.push_back(f_.ClassObject("Test.Kopf"));
    const std::uint64_t before = f_.round_trips();
    close_together(walk);
    EXPECT_EQ(f_.round_trips() - before, 1u);
    EXPECT_THROW(walk[1].get("Text"), Error);
    close_together(walk);  // closed ones are not sent again
    EXPECT_EQ(f_.round_trips() - before, 1u);
    // Opened again, each is read from the store: nothing of the closed state is left.
    ServerObject again = f_.OpenId("Test.Kopf", "1");
    EXPECT_EQ(again.relationship("Positionen").GetAt(10).get("Text").to_string(), "Pos 10");
}

TEST_F(ObjectTest, InsertedMemberIsStoredByTheParentAndUpdatedByItsOwnSave) {
    ServerObject kopf = f_.New("Test.Kopf");
    kopf.set("Name", "NEU");
    Value posnr = 5;
    ServerObject pos = f_.New("Test.Pos", Ref(posnr));
    kopf.relationship("Positionen").Insert(pos);
    pos.set("Text", "eins");
    kopf.sys_Save();
    QString id = kopf.sys_ID();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(pos.sys_ID(), id + "||5");
    std::string node = "^TPOS(" + id.toStdString() + ",5)";
    EXPECT_EQ(global(node), "5`eins");

    pos.set("Text", "zwei");
    pos.sys_Save();
    EXPECT_EQ(global(node), "5`zwei");
    EXPECT_EQ(server_.xecute("S P0=$O(^TPOS(" + id.toStdString() + ",5))"), "");

    // Another session sees what was stored.
    Factory other(options());
    connect(other);
    ServerObject again = other.OpenId("Test.Pos", id + "||5");
    EXPECT_EQ(again.get("Text").to_string(), "zwei");
    again.sys_close();
}

TEST_F(ObjectTest, DeleteIdRemovesTheStoredObject) {
    ServerObject kopf = f_.OpenId("Test.Kopf", "1");
    kopf.sys_deleteid("1");
    EXPECT_EQ(global("^TKOPF(1)"), "");
    try {
        f_.OpenId("Test.Kopf", "1");
        FAIL() << "still there";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_no_object());
    }
}

TEST_F(ObjectTest, ResultSetReadsEveryRow) {
    server_.xecute("S ^TKOPF(2)=\"ZWEI\",^TKOPF(10)=\"ZEHN\"");
    db::ResultSet rs = f_.ResultSet("Test.Kopf", "Alle");
    rs.execute();
    std::vector<QString> rows;
    while (rs.Next()) rows.push_back(rs.GetData(1).to_string() + " " + rs.GetData(2).to_string());
    EXPECT_EQ(rows, (std::vector<QString>{"1 M}LLER", "2 ZWEI", "10 ZEHN"}));
    rs.Close();
}

// Whatever the batches, fixed at any size or growing with the rows read, the rows are the same;
// texts long and short follow each other, so that a batch reuses the room of the one before.
TEST_F(ObjectTest, ResultSetGivesTheSameRowsInEveryBatchSize) {
    constexpr int count = 23;
    for (int i = 2; i <= count; ++i)
        server_.xecute("S ^TKOPF(" + std::to_string(i) + ")=\"" + std::string(static_cast<std::size_t>(i % 5 * 9), 'x') +
                       std::to_string(i) + "\"");
    // AlleGeschrieben writes the rows of Alle as they travel.
    const auto read = [&](std::uint32_t batch, std::uint32_t growth, std::uint64_t* trips = nullptr,
                          const char* query = "Alle") {
        Options o = options();
        o.batch_rows = batch;
        o.batch_growth = growth;
        Factory f(o);
        connect(f);
        const std::uint64_t start = f.round_trips();
        db::ResultSet rs = f.ResultSet("Test.Kopf", query);
        rs.execute();
        std::vector<QString> rows;
        while (rs.Next()) rows.push_back(rs.GetData(1).to_string() + " " + rs.GetData(2).to_string());
        EXPECT_FALSE(rs.Next());
        rs.Close();
        if (trips) *trips = f.round_trips() - start;
        return rows;
    };
    const std::vector<QString> all = read(0, 0);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(all[0], "1 M}LLER");
    EXPECT_EQ(all[count - 1], "23 " + QString(27, 'x') + "23");
    for (std::uint32_t batch = 1; batch <= count + 1; ++batch) {
        EXPECT_EQ(read(batch, 0), all) << "batches of " << batch;
        EXPECT_EQ(read(batch, 10), all) << "growing from " << batch;
        EXPECT_EQ(read(batch, 0, nullptr, "AlleGeschrieben"), all) << "written rows, batches of " << batch;
    }
    std::uint64_t fixed = 0, growing = 0;
    read(1, 0, &fixed);
    read(1, 10, &growing);
    EXPECT_EQ(fixed, count + 2u);      // open, execute, a batch for each further row, close
    EXPECT_EQ(growing, 5u);            // open, execute (1 row), 10 rows, 110 asked (12 come), close
}

// A result set read whole arrives in parts while the server makes it: in parts of any size, the
// rows are those of execute; a call in the middle of them, another result set read at the same
// time, or one left unread keeps every reader in step.
TEST_F(ObjectTest, ResultSetReadWholeGivesTheSameRowsInEveryPartSize) {
    constexpr int count = 23;
    for (int i = 2; i <= count; ++i)
        server_.xecute("S ^TKOPF(" + std::to_string(i) + ")=\"" + std::string(static_cast<std::size_t>(i % 5 * 9), 'x') +
                       std::to_string(i) + "\"");
    const auto row = [](const db::ResultSet& rs) { return rs.GetData(1).to_string() + " " + rs.GetData(2).to_string(); };
    std::vector<QString> all;
    {
        db::ResultSet rs = f_.ResultSet("Test.Kopf", "Alle");
        rs.execute();
        while (rs.Next()) all.push_back(row(rs));
        rs.Close();
    }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(count));
    for (std::uint32_t part = 0; part <= count + 1; ++part) {
        Options o = options();
        o.stream_rows = part;
        Factory f(o);
        connect(f);
        for (const char* query : {"Alle", "AlleGeschrieben"}) {
            SCOPED_TRACE(std::string(query) + ", parts of " + std::to_string(part));
            const std::uint64_t start = f.round_trips();
            db::ResultSet rs = f.ResultSet("Test.Kopf", query);
            rs.execute_all();
            EXPECT_EQ(rs.column_count(), 2);
            EXPECT_EQ(rs.column_name(2), "Name");
            std::vector<QString> rows;
            while (rs.Next()) rows.push_back(row(rs));
            EXPECT_FALSE(rs.Next());
            EXPECT_EQ(rows, all);
            rs.Close();
            EXPECT_EQ(f.round_trips() - start, 3u);  // open, execute, close

            // Calls between the rows, and a second result set read whole beside the first.
            db::ResultSet first = f.ResultSet("Test.Kopf", query);
            first.execute_all();
            rows.clear();
            for (int i = 0; i < 3 && first.Next(); ++i) rows.push_back(row(first));
            EXPECT_EQ(f.ClassObject("QX.Windows").call("Xecute", {"S P0=6*7"}).to_string(), "42");
            db::ResultSet second = f.ResultSet("Test.Kopf", query);
            second.execute_all();
            ASSERT_TRUE(second.Next());
            EXPECT_EQ(row(second), all[0]);
            while (first.Next()) rows.push_back(row(first));
            EXPECT_EQ(rows, all);
            std::vector<QString> second_rows{row(second)};
            while (second.Next()) second_rows.push_back(row(second));
            EXPECT_EQ(second_rows, all);

            // Left after one row: the next call reads past the rest.
            db::ResultSet left = f.ResultSet("Test.Kopf", query);
            left.execute_all();
            ASSERT_TRUE(left.Next());
            left.Close();
            first.Close();
            second.Close();
            EXPECT_EQ(f.ClassObject("QX.Windows").call("Xecute", {"S P0=1+1"}).to_string(), "2");
        }
    }
}

// A query that fails after some of its rows have left: the reader gets those rows, then the
// failure, and the session goes on.
TEST_F(ObjectTest, ResultSetReadWholeReportsAFailureAfterTheRowsSentBeforeIt) {
    for (int i = 2; i <= 9; ++i) server_.xecute("S ^TKOPF(" + std::to_string(i) + ")=\"K" + std::to_string(i) + "\"");
    server_.xecute("S ^TKOPF(7)=\"FEHLER\"");
    Options o = options();
    o.stream_rows = 2;
    Factory f(o);
    connect(f);
    db::ResultSet rs = f.ResultSet("Test.Kopf", "BisFehler");
    rs.execute_all();
    std::vector<QString> rows;
    try {
        while (rs.Next()) rows.push_back(rs.GetData(1).to_string());
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_GT(e.number(), 0);  // an M error
    }
    EXPECT_EQ(rows, (std::vector<QString>{"1", "2", "3", "4"}));  // the parts sent before
    EXPECT_FALSE(rs.Next());
    // Failing before its first part, the execute itself fails.
    server_.xecute("S ^TKOPF(1)=\"FEHLER\"");
    EXPECT_THROW(rs.execute_all(), Error);
    EXPECT_EQ(f.ClassObject("QX.Windows").call("Xecute", {"S P0=3"}).to_string(), "3");
    rs.Close();
}

TEST_F(ObjectTest, SessionStateLastsBetweenCallsAndDiesWithTheSocket) {
    // An unsaved object lives in the session from call to call.
    ServerObject kopf = f_.New("Test.Kopf");
    kopf.set("Menge", 21);
    f_.ClassObject("QX.Windows").call("Xecute", {"S P0=$P(^FA(0),\"`\",2) W P0"});
    kopf.call("Verdoppeln");
    EXPECT_EQ(kopf.get("Menge").to_int(), 42);

    ServerObject pos = kopf.relationship("Positionen").GetAt(1);
    EXPECT_TRUE(pos.is_nothing());  // a new header has no positions

    f_.Disconnect();  // no goodbye: the socket just closes
    connect(f_);
    // Nothing of the unsaved object was stored; handles of the closed session fail.
    EXPECT_EQ(global("^TCNT(\"KOPF\")"), "1");
    EXPECT_THROW(kopf.call("Verdoppeln"), Error);
}

}  // namespace
}  // namespace orbisk::db

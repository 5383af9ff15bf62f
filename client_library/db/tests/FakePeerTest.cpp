// The client component against a scripted peer: time-outs, dropped connections, batching,
// by-reference write-back and the round trips each operation costs.

#include "FakePeer.h"

#include "db/Factory.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

namespace orbisk::db {
namespace {

using testing::Answer;
using testing::FakePeer;
using namespace std::chrono_literals;

// Short time-outs keep each test that waits for one to about a fifth of a second per call.
Options quick() {
    Options o;
    o.connect_timeout = 500ms;
    o.call_timeout = 200ms;
    return o;
}

// An object's state as a reply carries it: handle, class, id and the properties it arrives with.
wire::ObjectState state(wire::Handle h, const std::string& cls, const std::string& id,
                        std::vector<wire::Property> properties) {
    return {h, cls, id, std::move(properties)};
}

// The recorded requests of one message type, in the order they arrived.
template <class T> std::vector<T> of_type(const std::vector<wire::Message>& messages) {
    std::vector<T> out;
    for (const auto& m : messages)
        if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
    return out;
}

// The peer records the request and answers nothing, so the 200 ms call time-out expires and the
// client closes the connection; the second call fails locally as lost and never reaches the peer,
// which keeps one request.
TEST(FakePeer, CallWithoutAnswerTimesOutAndCloses) {
    FakePeer peer([](const wire::Message&) { return Answer::silence(); });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    ServerObject windows = f.ClassObject("QX.Windows");
    try {
        windows.call("Xecute", {"S P0=1"});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_timeout());
        EXPECT_EQ(e.number(), wire::error::timeout);
    }
    EXPECT_FALSE(f.IsConnected());
    try {
        windows.call("Xecute", {"S P0=2"});
        FAIL() << "a closed connection answered";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_connection_lost());
    }
    EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(FakePeer, PeerThatNeverGreetsIsNotConnected) {
    FakePeer peer([](const wire::Message&) { return Answer::silence(); }, false);
    Factory f(quick());
    EXPECT_FALSE(f.Connect(peer.connect_string()));
    EXPECT_FALSE(f.IsConnected());
    EXPECT_FALSE(f.last_error().isEmpty());
}

// Connect sends only the greeting, which the peer does not record, so an empty request list shows
// the drop was noticed without asking the peer.
TEST(FakePeer, DroppedConnectionIsSeenWithoutARoundTrip) {
    FakePeer peer([](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::Xecute>(m)) return Answer::close();
        return wire::Done{};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    EXPECT_TRUE(f.IsConnected());
    std::uint64_t before = f.round_trips();
    peer.drop();
    // The peer's close reaches the socket asynchronously; IsConnected itself never asks the peer.
    for (int i = 0; i < 10'000'000 && f.IsConnected(); ++i) std::this_thread::yield();
    EXPECT_FALSE(f.IsConnected());
    EXPECT_EQ(f.round_trips(), before);
    EXPECT_TRUE(peer.requests().empty());

    // A second connection; its first request is answered by closing it, which the call reports as
    // a lost connection.
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    try {
        f.ClassObject("QX.Windows").call("Xecute", {"S P0=1"});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_connection_lost());
    }
    EXPECT_FALSE(f.IsConnected());
    EXPECT_EQ(peer.connections(), 2);
}

TEST(FakePeer, ServerErrorCarriesNumberAndDescription) {
    FakePeer peer([](const wire::Message& m) -> Answer {
        // The description's byte 0xFC arrives as ISO 8859-1 and is read as "ü".
        if (std::holds_alternative<wire::OpenId>(m)) return wire::Error{wire::error::no_object, "kein Objekt \xfc"};
        return wire::Error{9, "<UNDEFINED>X"};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    try {
        f.OpenId("MALVORIN.Kopf", "99");
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_no_object());
        EXPECT_EQ(e.description(), QString::fromUtf8("kein Objekt ü"));
    }
    try {
        f.ClassObject("QX.Windows").call("Xecute", {"S P0=X"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_FALSE(e.is_no_object());
        EXPECT_EQ(e.number(), 9);
    }
    // A server error ends the call, not the session.
    EXPECT_TRUE(f.IsConnected());
}

TEST(FakePeer, ResultRowsArriveInBatches) {
    // Each row is a number and a text, so row(4) reads back as "4r4".
    auto row = [](int n) { return std::vector<wire::Value>{wire::Value::number(std::to_string(n)), wire::Value::text("r" + std::to_string(n))}; };
    FakePeer peer([&](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::ResultSetOpen>(m)) return wire::HandleReply{7};
        // The execute reply carries the column names and the first three rows with false for "not
        // finished"; the next batch carries two rows and ends the set.
        if (std::holds_alternative<wire::ResultSetExecute>(m)) return wire::Rows{{"Nr", "Name"}, {row(1), row(2), row(3)}, false};
        if (std::holds_alternative<wire::ResultSetNext>(m)) return wire::Rows{{}, {row(4), row(5)}, true};
        return wire::Done{};
    });
    Options o = quick();
    o.batch_rows = 3;
    Factory f(o);
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    std::uint64_t start = f.round_trips();
    db::ResultSet rs = f.ResultSet("QX.Windows", "KkrSuche");
    // Next before execute answers false without sending a request.
    EXPECT_FALSE(rs.Next());  // before execute
    // The int 1 goes out as the number "1", and each "" is an empty text that still counts among
    // the four arguments.
    rs.execute({1, "L", "", ""});
    EXPECT_EQ(rs.column_count(), 2);
    EXPECT_EQ(rs.column_name(2), "Name");
    std::vector<QString> seen;
    while (rs.Next()) seen.push_back(rs.GetData(1).to_string() + rs.GetData(2).to_string());
    EXPECT_EQ(seen, (std::vector<QString>{"1r1", "2r2", "3r3", "4r4", "5r5"}));
    EXPECT_FALSE(rs.Next());
    // Past the end, GetData answers the empty value instead of throwing.
    EXPECT_TRUE(rs.GetData(1).is_empty());
    EXPECT_EQ(f.round_trips() - start, 3u);  // open, execute with the first batch, one more batch

    auto executes = of_type<wire::ResultSetExecute>(peer.requests());
    ASSERT_EQ(executes.size(), 1u);
    EXPECT_EQ(executes[0].batch, 3u);
    EXPECT_EQ(executes[0].arguments.size(), 4u);
    EXPECT_EQ(executes[0].arguments[0], wire::Value::number("1"));
    ASSERT_EQ(of_type<wire::ResultSetNext>(peer.requests()).size(), 1u);
    EXPECT_EQ(of_type<wire::ResultSetNext>(peer.requests())[0].batch, 30u);  // grown with the rows read

    rs.Close();
    // Close sends the handle the open reply gave, 7, and a closed set throws on Next.
    EXPECT_EQ(of_type<wire::Close>(peer.requests()).at(0).handle, 7u);
    EXPECT_THROW(rs.Next(), Error);
}

// A column written over a cell reads as GetData's value does, for every kind and for a column or
// row that is not there, and the cell keeps its room.
TEST(FakePeer, AColumnWrittenOverACellReadsAsItsValue) {
    // Eight columns: one of each kind, plus an empty text and a date before day zero; columns 0
    // and 9 lie outside the row.
    const std::vector<wire::Value> row{wire::Value::number("-1.5"), wire::Value::text("Lieferant M\xfcller und S\xf6hne"),
                                       wire::Value::date(58074),    wire::Value::boolean(true),
                                       wire::Value::empty(),        wire::Value::text(""),
                                       wire::Value::handle(9),      wire::Value::date(-3)};
    FakePeer peer([&](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::ResultSetOpen>(m)) return wire::HandleReply{7};
        // A second row with only one column, so column 2 is missing there; true marks the last
        // batch.
        if (std::holds_alternative<wire::ResultSetExecute>(m)) return wire::Rows{{"A"}, {row, {row[1]}}, true};
        return wire::Done{};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    db::ResultSet rs = f.ResultSet("QX.Windows", "KkrSuche");
    rs.execute();
    // Longer than every value written into it, so no assignment needs more room than the cell
    // already has.
    QString cell = QStringLiteral("a text longer than any of the values");
    // Gives the cell its own buffer, so the pointer taken next identifies the room every
    // assignment must keep.
    cell.detach();
    const QChar* const room = cell.constData();
    const auto check = [&](int column) {
        rs.assign_to(column, cell);
        EXPECT_EQ(cell, rs.GetData(column).to_string()) << column;
        EXPECT_EQ(cell.constData(), room) << column;
    };
    ASSERT_TRUE(rs.Next());
    // Columns 0 and 9 do not exist, so both calls must agree on what an absent column reads as.
    for (int column = 0; column <= 9; ++column) check(column);
    ASSERT_TRUE(rs.Next());
    for (int column = 1; column <= 2; ++column) check(column);
    ASSERT_FALSE(rs.Next());
    // After the last row, the cell must match what GetData gives past the end.
    check(1);
}

// A result set read whole whose parts stop coming (the server gone or stuck) fails its Next,
// never ends as a short list.
TEST(FakePeer, AStreamThatStopsFailsInsteadOfEndingShort) {
    FakePeer peer([](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::ResultSetOpen>(m)) return wire::HandleReply{7};
        if (std::holds_alternative<wire::ResultSetStream>(m))
            return wire::Rows{{"Nr"}, {{wire::Value::number("1")}, {wire::Value::number("2")}}, false};
        return wire::Done{};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    db::ResultSet rs = f.ResultSet("QX.Windows", "KkrSuche");
    rs.execute_all();
    ASSERT_TRUE(rs.Next());
    ASSERT_TRUE(rs.Next());
    EXPECT_EQ(rs.GetData(1).to_int(), 2);
    try {
        // The third Next waits out the call time-out and closes the connection instead of
        // reporting an end after two rows.
        rs.Next();
        FAIL() << "the list ended short";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), wire::error::timeout);
    }
    EXPECT_FALSE(f.IsConnected());
}

TEST(FakePeer, ByReferenceArgumentsReceiveEveryValueKind) {
    FakePeer peer([](const wire::Message& m) -> Answer {
        // Every request in this test is expected to be a class call.
        const auto& call = std::get<wire::ClassCall>(m);
        wire::CallReply reply{wire::Value::text("ok"), {}, {}};
        // The value written back for argument i is back[i]: text with bytes 0xFC and 0xFF, -12,
        // 2.5, true, day 58074, two empties, and a 7 that must not arrive.
        const wire::Value back[] = {wire::Value::text("M\xfcller\xff" "x"), wire::Value::number("-12"),
                                    wire::Value::number("2.5"), wire::Value::boolean(true),
                                    wire::Value::date(58074), wire::Value::empty(), wire::Value::empty(),
                                    wire::Value::number("7")};
        for (std::uint32_t i = 0; i < call.arguments.size(); ++i)
            if (call.arguments[i].by_reference) reply.written_back.push_back({i, back[i]});
        return reply;
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    QString text = "a";
    int whole = 1;
    double fraction = 1.5;
    bool flag = false;
    QDate date(2024, 3, 5);
    QDate cleared(2024, 3, 5);
    Value any = "x";
    int by_value = 3;
    // A class object with no special case, so the call goes out as a general class call whose
    // reply carries written-back values.
    Value answer = f.ClassObject("MALVORIN.Kopf")
                       .call("KopfLoad", {Ref(text), Ref(whole), Ref(fraction), Ref(flag), Ref(date), Ref(cleared),
                                          Ref(any), by_value});
    EXPECT_EQ(answer.to_string(), "ok");
    // Bytes 0xFC and 0xFF read as ISO 8859-1 give ü and ÿ.
    EXPECT_EQ(text, QString::fromUtf8("Müller\u00ffx"));
    EXPECT_EQ(whole, -12);
    EXPECT_DOUBLE_EQ(fraction, 2.5);
    EXPECT_TRUE(flag);
    // Day 58074 counted from 31 December 1840 is 1 January 2000.
    EXPECT_EQ(date, QDate(2000, 1, 1));
    // An empty value written into a QDate gives a null date; written into a Value, it gives the
    // empty value.
    EXPECT_FALSE(cleared.isValid());
    EXPECT_TRUE(any.is_empty());
    EXPECT_EQ(by_value, 3);

    auto sent = of_type<wire::ClassCall>(peer.requests()).at(0);
    EXPECT_EQ(sent.class_name, "MALVORIN.Kopf");
    EXPECT_EQ(sent.method, "KopfLoad");
    ASSERT_EQ(sent.arguments.size(), 8u);
    EXPECT_EQ(sent.arguments[0], (wire::Argument{wire::Value::text("a"), true}));
    // A date goes out as its day count from day zero, here for 5 March 2024.
    EXPECT_EQ(sent.arguments[4], (wire::Argument{wire::Value::date(QDate(1840, 12, 31).daysTo(QDate(2024, 3, 5))), true}));
    EXPECT_EQ(sent.arguments[7], (wire::Argument{wire::Value::number("3"), false}));
}

// A document with positions 1, 2, 10: the walk costs one round trip for the keys and one for the
// members; property reads and writes cost none; the parent's save carries the member's change.
TEST(FakePeer, RelationshipWalkIsServedFromBatches) {
    // Each position's handle is 10 plus its key, so keys 1, 2 and 10 give handles 11, 12 and 20,
    // with ids of "5||" followed by the key.
    auto position = [](wire::Handle h, const char* key) {
        return state(h, "MALVORIN.Pos", std::string("5||") + key, {{"Posnr", wire::Value::number(key)}, {"Menge", wire::Value::number("1")}});
    };
    FakePeer peer([&](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::OpenId>(m))
            return wire::ObjectReply{state(1, "MALVORIN.Kopf", "5", {{"Status", wire::Value::number("1")}, {"Name", wire::Value::text("x")}})};
        if (std::holds_alternative<wire::RelationshipNext>(m))
            return wire::Keys{{wire::Value::number("1"), wire::Value::number("2"), wire::Value::number("10")}, true};
        if (auto* g = std::get_if<wire::RelationshipGetAt>(&m)) {
            wire::Members members;
            for (const auto& k : g->keys) members.members.push_back(position(10 + static_cast<wire::Handle>(std::stoi(k.bytes)), k.bytes.c_str()));
            return members;
        }
        // The save's reply returns the head's new state with Status 2, which the client adopts.
        if (std::holds_alternative<wire::Save>(m)) return wire::CallReply{wire::Value::number("1"), {}, {state(1, "MALVORIN.Kopf", "5", {{"Status", wire::Value::number("2")}})}};
        return wire::Done{};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    ServerObject kopf = f.OpenId("MALVORIN.Kopf", "5");
    std::uint64_t start = f.round_trips();
    // Lower case finds "Status" in the state the head arrived with; start was taken after OpenId,
    // so that round trip is not counted.
    EXPECT_EQ(kopf.get("status").to_int(), 1);
    EXPECT_EQ(kopf.sys_ID(), "5");
    Relationship positions = kopf.relationship("Positionen");
    std::vector<QString> keys;
    QString key;
    // Next writes the next key into key, and an empty one after the last key.
    for (positions.Next(key); !key.isEmpty(); positions.Next(key)) {
        keys.push_back(key);
        ServerObject pos = positions.GetAt(key);
        EXPECT_EQ(pos.get("POSNR").to_string(), key);
        // A write on a member stays local until the head is saved.
        if (key == "2") pos.set("Menge", 4);
        if (key == "10") {
            pos.set("Menge", 9);
            pos.sys_close();  // its change is dropped
        }
    }
    EXPECT_EQ(keys, (std::vector<QString>{"1", "2", "10"}));
    EXPECT_EQ(f.round_trips() - start, 3u);  // keys, members, the close of position 10
    auto getats = of_type<wire::RelationshipGetAt>(peer.requests());
    ASSERT_EQ(getats.size(), 1u);
    // All three keys went in one GetAt, sent at the first member.
    EXPECT_EQ(getats[0].keys.size(), 3u);

    kopf.set("Name", "neu");
    // Read back from the pending write, not from the held state.
    EXPECT_EQ(kopf.get("NAME").to_string(), "neu");
    EXPECT_EQ(kopf.sys_Save().to_int(), 1);
    EXPECT_EQ(kopf.get("Status").to_int(), 2);
    auto save = of_type<wire::Save>(peer.requests()).at(0);
    EXPECT_EQ(save.object, 1u);
    ASSERT_EQ(save.pending.size(), 2u);
    EXPECT_EQ(save.pending[0], (wire::PendingWrites{1, {{"Name", wire::Value::text("neu")}}}));
    // The head's own write comes first, then its members' in order; position 10 was closed and
    // contributes nothing.
    EXPECT_EQ(save.pending[1], (wire::PendingWrites{12, {{"Menge", wire::Value::number("4")}}}));
}

// A walk of many members: the keys in one round trip, every member in one more at the first
// GetAt, each later Next and GetAt answered from what came.
TEST(FakePeer, AWalksMembersComeInOneFetch) {
    // Two round trips whatever the number of members: one for the keys and one for the members.
    constexpr int count = 2500;
    FakePeer peer([&](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::OpenId>(m)) return wire::ObjectReply{state(1, "MALVORIN.Kopf", "5", {})};
        if (std::holds_alternative<wire::RelationshipNext>(m)) {
            wire::Keys keys{{}, true};
            for (int i = 1; i <= count; ++i) keys.keys.push_back(wire::Value::number(std::to_string(i)));
            return keys;
        }
        if (auto* g = std::get_if<wire::RelationshipGetAt>(&m)) {
            wire::Members members;
            for (const auto& k : g->keys)
                members.members.push_back(state(10 + static_cast<wire::Handle>(std::stoi(k.bytes)), "MALVORIN.Pos",
                                                "5||" + k.bytes, {{"Posnr", k}}));
            return members;
        }
        return wire::Done{};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    ServerObject kopf = f.OpenId("MALVORIN.Kopf", "5");
    const std::uint64_t start = f.round_trips();
    Relationship positions = kopf.relationship("Positionen");
    int n = 0;
    db::Value key;
    // The key is read through a Ref into a Value, so it keeps its number kind when passed to
    // GetAt.
    for (positions.Next(Ref(key)); !key.is_empty(); positions.Next(Ref(key))) {
        ++n;
        // The member's Posnr is the very key it was fetched by, so the two Values compare equal.
        EXPECT_EQ(positions.GetAt(key).get("Posnr"), key);
    }
    EXPECT_EQ(n, count);
    EXPECT_EQ(f.round_trips() - start, 2u);
}

// The members of one reply are read by name in any case, those the reply's names name and those
// with names of their own alike; the first of two names equal but for case answers, a name a
// member lacks is asked of the server, and a write goes in the server's spelling.
TEST(FakePeer, AWalksMembersReadTheirOwnPropertiesByNameInAnyCase) {
    // Two names equal but for case, plus a name with byte 0xE4; members 1 and 2 share these names.
    const std::vector<wire::Property> shared{{"Posnr", wire::Value::number("1")},
                                             {"Menge", wire::Value::number("2")},
                                             {"MENGE", wire::Value::number("3")},
                                             {"Bez\xe4", wire::Value::text("a")}};
    FakePeer peer([&](const wire::Message& m) -> Answer {
        if (std::holds_alternative<wire::OpenId>(m)) return wire::ObjectReply{state(1, "MALVORIN.Kopf", "5", {})};
        if (std::holds_alternative<wire::RelationshipNext>(m))
            return wire::Keys{{wire::Value::number("1"), wire::Value::number("2"), wire::Value::number("3"),
                               wire::Value::number("4")},
                              true};
        if (std::holds_alternative<wire::RelationshipGetAt>(m)) {
            std::vector<wire::Property> other = shared;
            // Member 2 shares the names but has its own Posnr value, 2.
            other[0].value = wire::Value::number("2");
            // Member 3's own list, with "posnr" in lower case and no Menge.
            std::vector<wire::Property> own{{"Extra", wire::Value::text("x")}, {"posnr", wire::Value::number("3")}};
            // 1 and 2 share the reply's names; 3 has its own; there is no 4.
            return wire::Members{{state(11, "MALVORIN.Pos", "5||1", shared), state(12, "MALVORIN.Pos", "5||2", other),
                                  state(13, "MALVORIN.Pos", "5||3", own), std::nullopt}, {}};
        }
        if (std::holds_alternative<wire::PropertyGet>(m)) return wire::ValueReply{wire::Value::text("asked")};
        return wire::CallReply{wire::Value::number("1"), {}, {}};
    });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    ServerObject kopf = f.OpenId("MALVORIN.Kopf", "5");
    Relationship positions = kopf.relationship("pos");
    std::vector<ServerObject> members;
    db::Value key;
    for (positions.Next(Ref(key)); !key.is_empty(); positions.Next(Ref(key))) members.push_back(positions.GetAt(key));
    ASSERT_EQ(members.size(), 4u);
    // The missing fourth member comes back as a handle that is nothing.
    EXPECT_TRUE(members[3].is_nothing());
    const std::uint64_t start = f.round_trips();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(members[i].get("POSNR").to_int(), i + 1) << i;
        EXPECT_EQ(members[i].get_named("posNr").to_int(), i + 1) << i;
    }
    // The first of Menge and MENGE answers for both members, with the value 2.
    EXPECT_EQ(members[0].get("menge").to_int(), 2);
    EXPECT_EQ(members[1].get("MENGE").to_int(), 2);
    // get_named takes the wire bytes, so the 0xE4 byte is written exactly as it is sent.
    EXPECT_EQ(members[0].get_named("bez\xe4").to_string(), "a");
    EXPECT_EQ(members[2].get("EXTRA").to_string(), "x");
    EXPECT_EQ(f.round_trips() - start, 0u);
    // Menge is not in member 3's own list and Pos is in no list, so each read costs a PropertyGet
    // answered "asked".
    EXPECT_EQ(members[2].get("Menge").to_string(), "asked");
    EXPECT_EQ(members[0].get("Pos").to_string(), "asked");
    EXPECT_EQ(f.round_trips() - start, 2u);

    // Stored under the spelling the reply's names use, Menge.
    members[1].set("mEnGe", 7);
    members[2].set("extra", "y");
    EXPECT_EQ(members[1].get("Menge").to_int(), 7);
    // The head has no writes of its own, so the save carries only the two members' writes.
    kopf.sys_Save();
    auto save = of_type<wire::Save>(peer.requests()).at(0);
    ASSERT_EQ(save.pending.size(), 2u);
    EXPECT_EQ(save.pending[0], (wire::PendingWrites{12, {{"Menge", wire::Value::number("7")}}}));
    EXPECT_EQ(save.pending[1], (wire::PendingWrites{13, {{"Extra", wire::Value::text("y")}}}));
}

TEST(FakePeer, DroppingAHandleSendsNothing) {
    // Every request gets the same object reply, and only OpenId is expected.
    FakePeer peer([](const wire::Message&) -> Answer { return wire::ObjectReply{state(3, "QX.KassaSW", "1", {})}; });
    Factory f(quick());
    ASSERT_TRUE(f.Connect(peer.connect_string()));
    { ServerObject o = f.OpenId("QX.KassaSW", "1"); }
    { ServerObject c = f.ClassObject("QX.Windows"); c.sys_close(); }
    // Only OpenId reached the peer: leaving scope sends nothing, and closing a class object is
    // local.
    EXPECT_EQ(peer.requests().size(), 1u);
}

}  // namespace
}  // namespace orbisk::db

/*
 * Drives an ObjectSession through wire requests against a fresh namespace, then checks both the
 * replies and the globals left in the store. Objects are opened, created and saved by handle. A
 * save writes backtick-separated pieces under ^TKOPF(id) plus a subscripted "B" node, and
 * ^TCNT("KOPF") tracks the ids handed out. Other cases cover error numbers, by-reference
 * arguments, result-set batching and list handles freed with their query. The rest cover
 * administrator and program sessions running lines, gates that observe requests, lines and
 * replies, and reads that don't wait for another connection's uncommitted write.
 */
#include "ObjectsFixture.h"

#include "number/Errors.h"
#include "server/objects/CallContext.h"
#include "server/objects/Values.h"

#include <sqlite3.h>

namespace orbisk::objects::testing {
namespace {

using wire::Value;
namespace err = wire::error;

// Pairs a handle with the property values to write to it, in the form Save and PropertySet both
// take.
wire::PendingWrites writes(wire::Handle h, std::vector<wire::Property> properties) {
    return {h, std::move(properties)};
}

TEST_F(ObjectsTest, NewSavedObjectIsStoredInItsGlobalAndTyped) {
    // Class names are matched regardless of case, so "test.kopf" comes back as "Test.Kopf". The id
    // stays empty until the first save assigns one.
    wire::ObjectState k = new_object("test.kopf");
    EXPECT_EQ(k.class_name, "Test.Kopf");
    EXPECT_EQ(k.id, "");
    // Property names are matched regardless of case too: "NAME" and "menge" reach Name and Menge.
    wire::CallReply saved = save(k.handle, {writes(k.handle, {{"NAME", Value::text("M}LLER")},
                                                              {"menge", Value::number("12.5")},
                                                              {"Datum", Value::date(58074)},
                                                              {"Aktiv", Value::boolean(true)},
                                                              {"Bemerkung", Value::text("b\xff")}})});
    ASSERT_EQ(saved.objects.size(), 1u);
    EXPECT_EQ(saved.objects[0].id, "1");
    // Name, Menge, Datum and Aktiv fill pieces one to four in that order, with the boolean stored
    // as 1. Bemerkung goes to its own node under subscript "B", with its bytes kept as given.
    EXPECT_EQ(global("TKOPF", {"1"}), "M}LLER`12.5`58074`1");
    EXPECT_EQ(global("TKOPF", {"1", "B"}), "b\xff");

    // The same in-memory object, with its typed values, when opened again.
    wire::ObjectState again = open_id("TEST.KOPF", "1");
    // Opening an id that is already open gives back the same in-memory object, not a second copy.
    EXPECT_EQ(again.handle, k.handle);
    EXPECT_EQ(property(again, "Menge"), Value::number("12.5"));
    EXPECT_EQ(property(again, "Datum"), Value::date(58074));
    EXPECT_EQ(property(again, "Aktiv"), Value::boolean(true));
    EXPECT_EQ(property(again, "Bemerkung"), Value::text("b\xff"));

    // A second save updates the same object.
    save(k.handle, {writes(k.handle, {{"Menge", Value::empty()}})});
    // Writing Empty clears only its own piece, so the delimiters stay and the date and flag keep
    // their positions.
    EXPECT_EQ(global("TKOPF", {"1"}), "M}LLER``58074`1");
    // The counter is still 1 because updating a saved object takes no new id.
    EXPECT_EQ(global("TCNT", {"KOPF"}), "1");
}

TEST_F(ObjectsTest, StoredValuesAreReadTypedAndUnnamedPiecesKept) {
    // The stored number has leading zeros, the date piece is empty, the flag piece is 0, and a
    // fifth piece belongs to no property.
    set_global("TKOPF", {"5"}, "a`007.50``0`mehr");
    wire::ObjectState k = open_id("Test.Kopf", "5");
    // Numbers are read back canonical, so 007.50 becomes 7.5, even though the store keeps the text
    // as written.
    EXPECT_EQ(property(k, "Menge"), Value::number("7.5"));
    EXPECT_EQ(property(k, "Datum"), Value::empty());
    EXPECT_EQ(property(k, "Aktiv"), Value::boolean(false));
    // Nothing was stored under ^TKOPF(5,"B"), so Bemerkung reads as Empty.
    EXPECT_EQ(property(k, "Bemerkung"), Value::empty());
    // Only Name is written here. The fifth piece and the non-canonical 007.50 must survive the
    // save.
    save(k.handle, {writes(k.handle, {{"Name", Value::text("b")}})});
    EXPECT_EQ(global("TKOPF", {"5"}), "b`007.50``0`mehr");  // unchanged values stay as stored
}

TEST_F(ObjectsTest, ErrorsTellWhatIsMissing) {
    set_global("TKOPF", {"1"}, "a");
    wire::ObjectState k = open_id("Test.Kopf", "1");
    EXPECT_EQ(error_of(wire::OpenId{"Test.Kopf", "2"}), err::no_object);
    // An empty id counts as a missing object rather than as a bad argument.
    EXPECT_EQ(error_of(wire::OpenId{"Test.Kopf", ""}), err::no_object);
    EXPECT_EQ(error_of(wire::OpenId{"Test.Nichts", "1"}), err::unknown_class);
    EXPECT_EQ(error_of(wire::PropertyGet{k.handle, "Nichts"}), err::unknown_property);
    EXPECT_EQ(error_of(wire::Save{k.handle, {writes(k.handle, {{"Nichts", Value::text("x")}})}}),
              err::unknown_property);
    EXPECT_EQ(error_of(wire::InstanceCall{k.handle, "Nichts", {}, {}}), err::unknown_method);
    EXPECT_EQ(error_of(wire::ClassCall{"Test.Kopf", "Verdoppeln", {}}), err::unknown_method);
    // Tausch accepts two or three arguments in the later test; four are refused with
    // bad_arguments.
    EXPECT_EQ(error_of(wire::ClassCall{"Test.Kopf", "Tausch", {{}, {}, {}, {}}}), err::bad_arguments);
    EXPECT_EQ(error_of(wire::ResultSetOpen{"Test.Kopf", "Nichts"}), err::unknown_query);
    EXPECT_EQ(error_of(wire::RelationshipNext{k.handle, "Nichts", {}, 0}), err::unknown_relationship);
    EXPECT_EQ(error_of(wire::LogicalToOdbc{"Test.Kopf", "Nichts", Value::text("x")}),
              err::unknown_property);
    // Handle 999 was never issued, so both a property read and a close report bad_handle.
    EXPECT_EQ(error_of(wire::PropertyGet{999, "Name"}), err::bad_handle);
    EXPECT_EQ(error_of(wire::Close{999}), err::bad_handle);
}

TEST_F(ObjectsTest, AFailedSaveLeavesNothingWritten) {
    wire::ObjectState k = new_object("Test.Kopf");
    // A save with Name "FEHLER" fails with bad_arguments. Neither the object node nor the id
    // counter may be left behind.
    EXPECT_EQ(error_of(wire::Save{k.handle, {writes(k.handle, {{"Name", Value::text("FEHLER")}})}}),
              err::bad_arguments);
    EXPECT_EQ(global("TCNT", {"KOPF"}), "<none>");
    EXPECT_EQ(global("TKOPF", {"1"}), "<none>");
    // The failed save still leaves the value in memory, so the object can be corrected and saved
    // again.
    auto reply = ok(wire::PropertyGet{k.handle, "Name"});
    EXPECT_EQ(std::get<wire::ValueReply>(reply).value, Value::text("FEHLER"));
    // Id 1 proves the failed save did not advance the counter.
    EXPECT_EQ(save(k.handle, {writes(k.handle, {{"Name", Value::text("gut")}})}).objects.at(0).id, "1");
}

TEST_F(ObjectsTest, CloseNeverSavesAndForgetsTheObject) {
    set_global("TKOPF", {"1"}, "alt");
    wire::ObjectState k = open_id("Test.Kopf", "1");
    // PropertySet changes only the in-memory object; the store still holds "alt".
    ok(wire::PropertySet{{writes(k.handle, {{"Name", Value::text("neu")}})}});
    ok(wire::Close{k.handle});
    EXPECT_EQ(global("TKOPF", {"1"}), "alt");
    wire::ObjectState again = open_id("Test.Kopf", "1");
    // After Close, the id is opened afresh under a new handle with the stored value, and the
    // unsaved "neu" is gone.
    EXPECT_NE(again.handle, k.handle);
    EXPECT_EQ(property(again, "Name"), Value::text("alt"));
    // Only the reopened object remains open; the closed handle is no longer counted.
    EXPECT_EQ(session_->open_handles(), 1u);
}

TEST_F(ObjectsTest, DeleteIdRemovesTheStoredAndTheOpenObject) {
    set_global("TKOPF", {"1"}, "a");
    set_global("TKOPF", {"1", "B"}, "b");
    wire::ObjectState k = open_id("Test.Kopf", "1");
    // Deleting works with a lower-case class name and also drops the object that was already open.
    auto reply = ok(wire::DeleteId{"test.kopf", "1"});
    // The reply is the count of objects deleted: 1 here, and 0 for the repeat below.
    EXPECT_EQ(std::get<wire::ValueReply>(reply).value, Value::number("1"));
    EXPECT_EQ(global("TKOPF", {"1"}), "<none>");
    EXPECT_EQ(global("TKOPF", {"1", "B"}), "<none>");
    // The handle of the open object was invalidated by the delete.
    EXPECT_EQ(error_of(wire::PropertyGet{k.handle, "Name"}), err::bad_handle);
    EXPECT_EQ(error_of(wire::OpenId{"Test.Kopf", "1"}), err::no_object);
    reply = ok(wire::DeleteId{"Test.Kopf", "1"});
    EXPECT_EQ(std::get<wire::ValueReply>(reply).value, Value::number("0"));
}

TEST_F(ObjectsTest, EveryByReferenceArgumentComesBack) {
    // Tausch swaps its first two arguments. The third comes back unchanged but is still reported
    // because it was passed by reference.
    auto reply = std::get<wire::CallReply>(ok(wire::ClassCall{
        "Test.Kopf", "TAUSCH",
        {{Value::text("a"), true}, {Value::date(58074), true}, {Value::boolean(true), true}}}));
    EXPECT_EQ(reply.answer, Value::text("getauscht"));
    ASSERT_EQ(reply.written_back.size(), 3u);
    EXPECT_EQ(reply.written_back[0].value, Value::date(58074));
    EXPECT_EQ(reply.written_back[1].value, Value::text("a"));
    EXPECT_EQ(reply.written_back[2].value, Value::boolean(true));

    // Only by-reference arguments come back, under their position.
    reply = std::get<wire::CallReply>(
        ok(wire::ClassCall{"Test.Kopf", "Tausch", {{Value::text("a"), false}, {Value::number("2"), true}}}));
    // Here only the second argument is by reference, so one write-back arrives, tagged with index
    // 1.
    ASSERT_EQ(reply.written_back.size(), 1u);
    EXPECT_EQ(reply.written_back[0].index, 1u);
    EXPECT_EQ(reply.written_back[0].value, Value::text("a"));

    // An instance method changes its object in memory and answers its state.
    set_global("TKOPF", {"1"}, "a`21");
    wire::ObjectState k = open_id("Test.Kopf", "1");
    // verdoppeln doubles Menge in memory (21 to 42) and writes the old value into its by-reference
    // argument. The stored node keeps "a`21" because nothing was saved.
    reply = std::get<wire::CallReply>(
        ok(wire::InstanceCall{k.handle, "verdoppeln", {{Value::empty(), true}}, {}}));
    EXPECT_EQ(reply.written_back.at(0).value, Value::number("21"));
    EXPECT_EQ(property(reply.objects.at(0), "Menge"), Value::number("42"));
    EXPECT_EQ(global("TKOPF", {"1"}), "a`21");
}

// A reader that leaves the batch to the server gets a page first, then batches that grow with
// the rows read: 1,250 rows in three round trips, each row once and in order.
TEST_F(ObjectsTest, BatchesLeftToTheServerGrowWithTheRowsRead) {
    for (int i = 1; i <= 1250; ++i) set_global("TKOPF", {std::to_string(i)}, "K" + std::to_string(i));
    auto rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"Test.Kopf", "alle"})).handle;
    std::vector<std::size_t> sizes;
    int expected = 1;
    // A batch size of 0 leaves the size to the server.
    auto rows = std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {}, 0}));
    for (;;) {
        sizes.push_back(rows.rows.size());
        // Ids are expected in numeric order (1, 2, ... 1250), not string order, where "10" would
        // sort before "2".
        for (const auto& row : rows.rows) EXPECT_EQ(row.at(0), Value::number(std::to_string(expected++)));
        if (rows.end) break;
        rows = std::get<wire::Rows>(ok(wire::ResultSetNext{rs, 0}));
    }
    // The three batches add up to 100 + 1000 + 150 = 1250 rows.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 1000, 150}));
    // A batch asked for by its size stays that size.
    ok(wire::ResultSetExecute{rs, {}, 0});
    EXPECT_EQ(std::get<wire::Rows>(ok(wire::ResultSetNext{rs, 7})).rows.size(), 7u);
}

TEST_F(ObjectsTest, NewGivesBackItsInitialValue) {
    // New with an initial value answers with a handle. The one write-back carries "vergeben 3",
    // and the returned object already has Posnr 3.
    auto reply = std::get<wire::CallReply>(ok(wire::New{"Test.Pos", Value::number("3")}));
    EXPECT_EQ(reply.answer.kind, wire::ValueKind::Handle);
    ASSERT_EQ(reply.written_back.size(), 1u);
    EXPECT_EQ(reply.written_back[0].value, Value::text("vergeben 3"));
    EXPECT_EQ(property(reply.objects.at(0), "Posnr"), Value::number("3"));
}

TEST_F(ObjectsTest, ResultSetRowsAreFixedAtExecuteAndComeInBatches) {
    for (const char* id : {"1", "2", "10"}) set_global("TKOPF", {id}, std::string("K") + id);
    auto rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"Test.Kopf", "alle"})).handle;
    // A requested batch of 2 stops after ids 1 and 2, so end stays false.
    auto rows = std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {}, 2}));
    // Column names come only with the first batch; the later batch below has none.
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"ID", "Name"}));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1][0], Value::number("2"));
    EXPECT_FALSE(rows.end);

    // A node added after Execute is not seen, because the rows were fixed when the query ran.
    set_global("TKOPF", {"11"}, "spaeter");
    rows = std::get<wire::Rows>(ok(wire::ResultSetNext{rs, 0}));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][1], Value::text("K10"));
    EXPECT_TRUE(rows.end);
    EXPECT_TRUE(rows.columns.empty());

    // GetData takes a 1-based row and column. Row 1, column 2 is the Name of id 1. A row or column
    // past the end reads as Empty rather than failing.
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::ResultSetGetData{rs, 1, 2})).value, Value::text("K1"));
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::ResultSetGetData{rs, 4, 1})).value, Value::empty());
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::ResultSetGetData{rs, 1, 3})).value, Value::empty());

    // Executed again, it starts over with the rows of now.
    rows = std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {}, 0}));
    EXPECT_EQ(rows.rows.size(), 4u);
    EXPECT_TRUE(rows.end);
}

TEST_F(ObjectsTest, ListHandlesAreReadByAQueryAndFreedWithIt) {
    // MachListe creates a list of three lines and answers with its handle, which the Zeilen query
    // takes as its parameter.
    auto made = std::get<wire::CallReply>(ok(wire::ClassCall{"Test.Kopf", "MachListe", {{Value::number("3"), false}}}));
    EXPECT_EQ(session_->open_lists(), 1u);
    auto rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"Test.Kopf", "Zeilen"})).handle;
    auto rows = std::get<wire::Rows>(ok(wire::ResultSetExecute{rs, {made.answer}, 0}));
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[2][0], Value::text("Zeile 3"));
    // Closing the result set also frees the list it read, leaving no lists and no handles open.
    ok(wire::Close{rs});
    EXPECT_EQ(session_->open_lists(), 0u);
    EXPECT_EQ(session_->open_handles(), 0u);
}

TEST_F(ObjectsTest, LogicalToOdbcGivesTheDisplayText) {
    // For Name, the logical value is converted to different display bytes. Bemerkung gets no
    // conversion, so the same text comes back unchanged.
    auto reply = ok(wire::LogicalToOdbc{"Test.Kopf", "NAME", Value::text("M}LLER [RGER")});
    EXPECT_EQ(std::get<wire::ValueReply>(reply).value, Value::text("M\xfcLLER \xc4RGER"));
    reply = ok(wire::LogicalToOdbc{"Test.Kopf", "Bemerkung", Value::text("M}LLER")});
    EXPECT_EQ(std::get<wire::ValueReply>(reply).value, Value::text("M}LLER"));
}

TEST_F(ObjectsTest, ClassObjectsAreCheckedAndClosed) {
    // Class lookup ignores case here too, and a class object gets a nonzero handle that Close
    // releases.
    auto h = std::get<wire::HandleReply>(ok(wire::ClassObject{"TEST.KOPF"})).handle;
    EXPECT_NE(h, 0u);
    EXPECT_EQ(error_of(wire::ClassObject{"Test.Nichts"}), err::unknown_class);
    ok(wire::Close{h});
    EXPECT_EQ(session_->open_handles(), 0u);
}

TEST_F(ObjectsTest, XecuteRunsAnyLineInAnAdministratorSessionAndKillsP0First) {
    // Each Xecute answers with P0 after the line runs. Locals persist between lines, so X is still
    // 5 two lines later.
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S P0=1,X=5"})).value, Value::text("1"));
    // P0 is killed before each line, so a line that doesn't set it answers with empty text.
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S Y=X"})).value, Value::text(""));
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S P0=Y"})).value, Value::text("5"));
    // A failing line leaves none of its global writes.
    EXPECT_EQ(error_of(wire::Xecute{"S ^TG(1)=1 S P0=1/0"}), 5);
    EXPECT_EQ(global("TG", {"1"}), "<none>");
}

TEST_F(ObjectsTest, AProgramSessionRunsOnlyTheProgramsLines) {
    // The third constructor argument set to true makes this a program session, which accepts only
    // the lines checked in ProgramLinesTest.
    session_ = std::make_unique<ObjectSession>(classes_, *m_, true);
    EXPECT_EQ(error_of(wire::Xecute{"S P0=1"}),
              mumps::error_info(mumps::ErrorCode::Protect).number);
    EXPECT_EQ(error_of(wire::Xecute{"S FIRMA=1_2,FIL=1,PERSONAL=\"X\""}),
              mumps::error_info(mumps::ErrorCode::Syntax).number);
    // An accepted set-up line runs and leaves its locals in the MUMPS session.
    ok(wire::Xecute{"S FIRMA=1,FIL=2,PERSONAL=\"X\""});
    EXPECT_EQ(m_->locals().get("FIL"), "2");
    // A line of a known shape whose routine is not there yet.
    EXPECT_EQ(error_of(wire::Xecute{"d HGRP^QXCLSU"}),
              mumps::error_info(mumps::ErrorCode::NoRoutine).number);
}

// Whether the write lock of the namespace is free now: another connection tries to take it
// without waiting.
bool write_lock_free(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // BEGIN IMMEDIATE takes the write lock at once. This connection has no busy timeout, so it
    // fails straight away if another connection holds the lock.
    const bool free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (free) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return free;
}

TEST_F(ObjectsTest, OnlyALineThatMayWriteTakesTheWriteLock) {
    session_ = std::make_unique<ObjectSession>(classes_, *m_, true);
    std::vector<std::pair<std::string, bool>> seen;  // shape, write lock free while it runs
    // Only the line hook is supplied. It records each line's shape name and whether the write lock
    // could be taken from outside while the line was being handled.
    session_->set_gate({{}, [&](std::string_view shape, const mumps::Line&) {
                            seen.emplace_back(shape, write_lock_free(file_));
                        }, {}, {}, {}});
    set_global("FA", {"0"}, "ORBISK`2025");
    ok(wire::Xecute{"S FIRMA=1,FIL=2,PERSONAL=\"X\""});
    ok(wire::Xecute{R"(S P0=$P(^FA(0),"`",2) W P0)"});
    error_of(wire::Xecute{"D ^%XTT"});  // no such routine here; the line is checked all the same
    // The two set lines (S1, S3) leave the write lock free. The D ^%XTT line (S2) holds it even
    // though its routine is missing and the line fails.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"S1", true}, {"S3", true}, {"S2", false}}));
}

// A line or call that only reads answers from the last committed state while another session
// holds the write lock with a write not yet committed: it does not wait for the writer.
TEST_F(ObjectsTest, AReadDoesNotWaitForAnotherSessionsWrite) {
    ClassDef reader;
    reader.name = "Test.Leser";
    // Lies reads ^X(1). writes_when marks the call as a possible writer unless its first argument
    // is "nur lesen".
    reader.class_method("Lies", 1, [](CallContext& cx, Object*, Arguments&) {
              return Value::text(cx.store().get("X", {"1"}).value_or(""));
          })
        .writes_when([](CallContext&, const Arguments& args) { return argument(args, 0) != "nur lesen"; });
    classes_.add(std::move(reader));
    set_global("X", {"1"}, "old");

    auto writer = store::Connection::open(file_);
    // A second connection opens a transaction and changes ^X(1) without committing.
    store::Transaction t(*writer, true);
    writer->set("X", {"1"}, "new");
    // Both a direct read and a $O walk see the committed "old", and neither blocks.
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S P0=^X(1)"})).value, Value::text("old"));
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S A=$O(^X(\"\")),P0=A_^X(A)"})).value,
              Value::text("1old"));
    const wire::ClassCall read{"Test.Leser", "Lies", {{Value::text("nur lesen"), false}}};
    EXPECT_EQ(std::get<wire::CallReply>(ok(read)).answer, Value::text("old"));
    // The read-only call opened no transaction on the session's connection.
    EXPECT_FALSE(store_->in_transaction());
    t.commit();
    // Once the other connection commits, the next read sees "new".
    EXPECT_EQ(std::get<wire::ValueReply>(ok(wire::Xecute{"S P0=^X(1)"})).value, Value::text("new"));
}

TEST_F(ObjectsTest, AGateSeesEveryRequestLineAndReply) {
    session_ = std::make_unique<ObjectSession>(classes_, *m_, true);
    std::vector<std::string> seen;
    session_->set_gate({
        [&](const wire::Message& request, const ObjectSession&) {
            seen.push_back(wire::name_of(wire::type_of(request)));
            // An MError thrown by the request hook becomes an Error reply carrying that error's
            // number, and the line and reply hooks still see it.
            if (std::holds_alternative<wire::OpenId>(request))
                throw mumps::MError(mumps::ErrorCode::Protect, "not yet");
        },
        [&](std::string_view shape, const mumps::Line&) { seen.emplace_back(shape); },
        [&](wire::Message& reply) {
            // The reply hook runs only after the session's transaction has ended.
            EXPECT_FALSE(store_->in_transaction());
            seen.push_back(std::string("reply ") + wire::name_of(wire::type_of(reply)));
        },
        {},
        {},
    });
    set_global("TKOPF", {"1"}, "a");
    set_global("FA", {"0"}, "ORBISK`2025");
    EXPECT_EQ(error_of(wire::OpenId{"Test.Kopf", "1"}), mumps::error_info(mumps::ErrorCode::Protect).number);
    ok(wire::Xecute{R"(S P0=$P(^FA(0),"`",2) W P0)"});
    // The refused OpenId ran no line, so its entry is followed directly by its Error reply.
    EXPECT_EQ(seen, (std::vector<std::string>{"OpenId", "reply Error", "Xecute", "S3", "reply ValueReply"}));

    const auto rs = std::get<wire::HandleReply>(ok(wire::ResultSetOpen{"Test.Kopf", "Alle"})).handle;
    // class_of and query_of map a result-set handle back to its class and query. An unknown handle
    // gives nullptr.
    EXPECT_EQ(session_->class_of(rs), classes_.find("Test.Kopf"));
    EXPECT_EQ(session_->query_of(rs), classes_.find("Test.Kopf")->query("Alle"));
    EXPECT_EQ(session_->query_of(999), nullptr);
    EXPECT_EQ(session_->class_of(999), nullptr);
}

}  // namespace
}  // namespace orbisk::objects::testing

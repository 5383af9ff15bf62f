/*
 * Tests the message codec. It checks that encode() and decode() round-trip every Message
 * alternative, that frames have the documented bytes, and that numbers must be canonical. It also
 * checks that malformed payloads throw ProtocolError. The streaming writers (MembersWriter,
 * RowWriter) and the in-place readers (decode_members into MemberBatch, decode_rows into RowBatch)
 * must agree with the built messages byte for byte and value for value. The helpers write_straight
 * and from_batch move members between these forms, so each case runs through every path.
 */
#include "wire/Protocol.h"

#include <gtest/gtest.h>

#include <optional>

namespace orbisk::wire {
namespace {

// A sample state with Number, Date, Boolean, Text and Empty values; its text holds bytes above
// 0x7f and punctuation, given with an explicit length of 11.
ObjectState sample_object() {
    return {7, "MALVORIN.Pos", "12||3",
            {{"Menge", Value::number("-1.5")},
             {"retourdatum", Value::date(58074)},
             {"sammeljn", Value::boolean(true)},
             {"Text", Value::text(std::string("M}LLER \xf5\xff`|", 11))},
             {"Leer", Value::empty()}}};
}

// One instance of every message, with fields that are not defaults.
std::vector<Message> every_message() {
    // The arguments mix true and false flags and three value kinds. The second pending entry has
    // no writes, so an empty list also round-trips.
    std::vector<Argument> args{{Value::text("1"), true}, {Value::date(0), false},
                               {Value::handle(9), true}};
    std::vector<PendingWrites> pending{{7, {{"Menge", Value::number("2")}}}, {8, {}}};
    // New appears twice, with a value and with std::nullopt, so both states of the optional field
    // are encoded.
    return {
        Hello{1, "ORBISK", "00ff"},
        Xecute{"S P0=$P(^FA(0),%,2)"},
        OpenId{"QX.ParPersEdv", "1||MEIER"},
        New{"MALVORIN.Pos", Value::number("4")},
        New{"MALVORIN.Para", std::nullopt},
        PropertyGet{7, "Menge"},
        PropertySet{pending},
        Save{7, pending},
        Close{7},
        DeleteId{"MALVORIN.Kopf", "12"},
        LogicalToOdbc{"QX.ParPersEdv", "PNAME", Value::text("M}LLER")},
        ClassObject{"QX.Windows"},
        InstanceCall{7, "Check", args, pending},
        ClassCall{"MALVORIN.Kopf", "KopfLoad", args},
        CloseMany{{7, 9, 12}},
        ResultSetOpen{"QX.ParPersEdv", "UserViaPasswort"},
        ResultSetExecute{3, {Value::text("x"), Value::empty()}, 50},
        ResultSetNext{3, 0},
        ResultSetGetData{3, 2, 1},
        ResultSetStream{3, {Value::number("1")}, 0},
        RelationshipNext{7, "Positionen", Value::empty(), 0},
        RelationshipGetAt{7, "Positionen", {Value::number("1"), Value::number("10")}},
        RelationshipInsert{7, "Positionen", 8},
        Welcome{1, SessionKind::Administrator, "ORBISK M stand-in 0.1"},
        Error{-10, "no object with that id"},
        Done{},
        ValueReply{Value::text("")},
        ObjectReply{sample_object()},
        HandleReply{12},
        CallReply{Value::handle(7), {{0, Value::number("3")}, {2, Value::empty()}},
                  {sample_object()}},
        Rows{{"ID", "Name"}, {{Value::number("1"), Value::text("a")}, {}}, true},
        Keys{{Value::number("1"), Value::number("2"), Value::number("10")}, false},
        Members{{sample_object(), std::nullopt}},
    };
}

TEST(Protocol, EveryMessageSurvivesEncodeAndDecode) {
    for (const Message& m : every_message()) {
        // SCOPED_TRACE names the message type in any failure inside the loop.
        SCOPED_TRACE(name_of(type_of(m)));
        EXPECT_EQ(decode(encode(m)), m);
    }
}

TEST(Protocol, EveryMessageTypeIsCovered) {
    // Marks each variant alternative that is seen; an alternative added to Message without a
    // sample here fails below.
    std::vector<bool> seen(std::variant_size_v<Message>);
    for (const Message& m : every_message()) seen[m.index()] = true;
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "alternative " << i;
}

TEST(Protocol, XecuteFrameHasTheDocumentedBytes) {
    // 15 bytes in all: a 4-byte length of 11, then the 11-byte payload. Six of those bytes are the
    // command text.
    std::string want("\x00\x00\x00\x0b\x02\x00\x00\x00\x06S P0=1", 15);
    EXPECT_EQ(frame(Xecute{"S P0=1"}), want);
    std::string reply("\x00\x00\x00\x07\x84\x01\x00\x00\x00\x01"
                      "1", 11);
    EXPECT_EQ(frame(ValueReply{Value::text("1")}), reply);
}

TEST(Protocol, NegativeDatesAndErrorNumbersKeepTheirSign) {
    EXPECT_EQ(decode(encode(ValueReply{Value::date(-5)})), Message(ValueReply{Value::date(-5)}));
    // The smallest 32-bit int is written as -2147483647 - 1 because the literal 2147483648 does
    // not fit in int.
    EXPECT_EQ(std::get<Error>(decode(encode(Error{-2147483647 - 1, "x"}))).number,
              -2147483647 - 1);
}

TEST(Protocol, CanonicalNumbers) {
    struct Case { const char* text; bool canonical; };
    // Canonical means one spelling per number: no leading zero (".5", not "0.5"), no trailing zero
    // or trailing point after the fraction, no "+", no "-0", and no exponent, space or comma. This
    // keeps encode(decode(x)) equal to x.
    const Case cases[] = {
        {"0", true},   {"1", true},    {"-3", true},   {".5", true},   {"-.25", true},
        {"10", true},  {"1.5", true},  {"123456789012345678", true},
        {"", false},   {"-", false},   {".", false},   {"-0", false},  {"01", false},
        {"1.", false}, {"1.50", false}, {"+1", false}, {"0.5", false}, {"1e3", false},
        {" 1", false}, {"1,5", false}, {"--1", false}, {"-.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_canonical_number(c.text), c.canonical) << '"' << c.text << '"';
        if (!c.canonical) {
            // Value::number checks its text, so a non-canonical number cannot even be built.
            EXPECT_THROW(Value::number(c.text), ProtocolError) << c.text;
        }
    }
}

TEST(Protocol, MalformedPayloadsAreRefused) {
    using namespace std::string_literals;
    struct Case { const char* what; std::string payload; };
    const Case cases[] = {
        {"empty payload", ""s},
        {"unknown type", "\x7f"s},
        {"unknown reply type", "\xff"s},
        {"string runs past the end", "\x02\x00\x00\x00\x09S P0=1"s},
        {"missing field", "\x15\x00\x00"s},
        {"trailing bytes", "\x15\x00\x00\x00\x01\x00"s},
        {"flag neither 0 nor 1", "\x88\x00\x00\x00\x00\x00\x00\x00\x00\x02"s},
        {"unknown value kind", "\x84\x09"s},
        {"boolean value of 2", "\x84\x03\x02"s},
        {"number not canonical", "\x84\x02\x00\x00\x00\x02" "01"s},
        {"count beyond the payload", "\x13\xff\xff\xff\xff"s},
        {"unknown session kind", "\x81\x00\x00\x00\x01\x03\x00\x00\x00\x00"s},
        {"optional flag of 5", "\x11\x00\x00\x00\x00\x05"s},
    };
    // Each case must fail with ProtocolError, not with another exception or an out-of-range read.
    for (const Case& c : cases) EXPECT_THROW(decode(c.payload), ProtocolError) << c.what;
}

// The members written by a MembersWriter given these names to share, each with its own names.
Members write_straight(const Members& members, std::span<const std::string_view> shared) {
    Members out;
    // The writer is given the shared names and the member count up front. Members whose names
    // differ from the shared ones must still read back unchanged.
    MembersWriter w(out.encoded, shared, static_cast<std::uint32_t>(members.members.size()));
    for (const auto& m : members.members) {
        if (!m) {
            // Writes the slot of a missing member (std::nullopt).
            w.nothing();
            continue;
        }
        std::vector<std::string_view> own;
        for (const Property& p : m->properties) own.push_back(p.name);
        // The member's own property names go in next to the shared ones. The checks in the test
        // show that the names read back are the member's own in every case.
        w.member(m->handle, m->class_name, m->id, own);
        for (const Property& p : m->properties) {
            switch (p.value.kind) {
            case ValueKind::Empty: w.empty(); break;
            case ValueKind::Text: w.text(p.value.bytes); break;
            case ValueKind::Number: w.number(p.value.bytes); break;
            case ValueKind::Boolean: w.boolean(p.value.integer != 0); break;
            case ValueKind::Date: w.date(static_cast<std::int32_t>(p.value.integer)); break;
            // None of the cases puts a Handle in a member's property, so reaching this branch is a
            // test failure.
            case ValueKind::Handle: ADD_FAILURE() << "a member's property holds no object"; break;
            }
        }
    }
    // finish() completes out.encoded, which then carries the members as bytes.
    w.finish();
    return out;
}

// A client's batch of members as the states it names: the shared names with each member's values.
Members from_batch(std::string payload) {
    MemberBatch batch;
    // decode_members returns false for a payload of another type; here that becomes a logic_error,
    // because every caller passes a Members payload.
    if (!decode_members(payload, batch)) throw std::logic_error("not a Members payload");
    Members out;
    for (auto& m : batch.members) {
        // A slot is added for every member, so a missing one stays std::nullopt in its place.
        auto& state = out.members.emplace_back();
        if (!m) continue;
        // The state starts from the properties that the member carried with their own names.
        state.emplace(ObjectState{m->handle, m->class_name, m->id, m->own});
        // Only a named member takes the shared names. It has one value per name, starting at index
        // m->first in batch.values.
        if (!m->named) continue;
        for (std::size_t i = 0; i < batch.names.size(); ++i) {
            // at() checks the index. Each slot points into batch.payload at offset v.at with
            // length v.size, and those bytes are copied into the property's value.
            const RowBatch::Slot& v = batch.values.at(m->first + i);
            state->properties.push_back({batch.names[i], {v.kind, std::string(batch.payload.substr(v.at, v.size)), v.integer}});
        }
    }
    return out;
}

// A Members reply names the properties once: members with those names, with others, with
// none and missing ones all read back as sent, written from states or straight from what the
// sender holds, and the names travel once. A client's batch reads the same members.
TEST(Protocol, MembersNameTheirPropertiesOnce) {
    const ObjectState a = sample_object();
    // b keeps a's property names but differs in handle, id and first value.
    ObjectState b = a;
    b.handle = 8;
    b.id = "12||4";
    b.properties[0].value = Value::number("3");
    // The same names as a in another order, so the shared list no longer matches position by
    // position.
    ObjectState reordered = a;
    std::swap(reordered.properties[0], reordered.properties[1]);
    ObjectState fewer = a;
    fewer.properties.pop_back();
    ObjectState other = a;
    other.properties.push_back({"Extra", Value::text("x")});
    ObjectState bare = a;
    bare.properties.clear();
    // The case label calls this 300-character name too long to share.
    ObjectState long_name = a;
    long_name.properties[2].name = std::string(300, 'n');
    struct Case { const char* what; Members members; };
    const Case cases[] = {
        {"none", Members{}},
        {"only missing", Members{{std::nullopt, std::nullopt}}},
        {"same names", Members{{a, b, a}}},
        {"missing first and between", Members{{std::nullopt, a, std::nullopt, b}}},
        {"another order", Members{{a, reordered, b}}},
        {"fewer and more", Members{{a, fewer, other, b}}},
        {"first has other names", Members{{other, a, b}}},
        {"no properties", Members{{bare, a, bare}}},
        {"a name too long to share", Members{{long_name, a, long_name}}},
    };
    // The names a's members share, as a sender that writes its members straight would give them.
    std::vector<std::string_view> shared;
    // The shared names are a's names in a's order.
    for (const Property& p : a.properties) shared.push_back(p.name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four paths must give the same members: encode/decode of built states, of writer output,
        // and the in-place batch of each.
        EXPECT_EQ(decode(encode(c.members)), Message(c.members));
        const Members written = write_straight(c.members, shared);
        EXPECT_EQ(decode(encode(written)), Message(c.members));
        EXPECT_EQ(from_batch(encode(c.members)), c.members);
        EXPECT_EQ(from_batch(encode(written)), c.members);
    }
    MemberBatch untouched;
    std::string keys = encode(Keys{});
    // A Keys payload is refused with false. The check below shows the attempt leaves the payload
    // bytes unchanged, even though decode_members takes them as mutable.
    EXPECT_FALSE(decode_members(keys, untouched));
    EXPECT_EQ(keys, encode(Keys{}));
    const std::string same = encode(Members{{a, b, a, b}});
    // With matching shared names, writing straight gives exactly the bytes encode() makes.
    EXPECT_EQ(encode(write_straight(Members{{a, b, a, b}}, shared)), same);
    std::size_t times = 0;
    // Counts how often one property name appears in the four-member payload; once means the names
    // travel only once.
    for (auto at = same.find("retourdatum"); at != std::string::npos; at = same.find("retourdatum", at + 1)) ++times;
    EXPECT_EQ(times, 1u);
}

TEST(Protocol, MembersWhoseValuesDoNotMatchTheNamesAreRefused) {
    using namespace std::string_literals;
    // The names "A", and one member given by its values.
    const std::string head = "\x8a\x00\x00\x00\x01\x00\x00\x00\x01" "A"
                             "\x00\x00\x00\x01\x01\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x01"s;
    // Only this tail matches the single shared name. Both decode() and from_batch read it as
    // member 7 with A empty.
    EXPECT_EQ(decode(head + "\x00\x00\x00\x01\x00"s),
              Message(Members{{ObjectState{7, "", "", {{"A", Value::empty()}}}}}));
    EXPECT_EQ(from_batch(head + "\x00\x00\x00\x01\x00"s), (Members{{ObjectState{7, "", "", {{"A", Value::empty()}}}}}));
    for (const std::string& refused :
         {head + "\x00\x00\x00\x02\x00\x00"s, head + "\x00\x00\x00\x00"s, head + "\x00\x00\x00\x01\x00\x00"s,
          "\x8a\x00\x00\x00\x01\x00\x00\x01\x00"s + std::string(256, 'n') + "\x00\x00\x00\x00"s}) {
        // The other tails and the 256-character name must fail both in decode() and in the
        // in-place read.
        EXPECT_THROW(decode(refused), ProtocolError);
        MemberBatch batch;
        std::string payload = refused;
        EXPECT_THROW(decode_members(payload, batch), ProtocolError);
    }
}

// Rows kept encoded by the sender go out as the same bytes as built rows, and a client's
// flat batch reads back what decode() reads, reusing its room from one batch to the next.
TEST(Protocol, EncodedRowsAndFlatBatchesAgreeWithBuiltRows) {
    // The rows include an empty row and every value kind.
    const std::vector<std::vector<Value>> rows{
        {Value::number("1"), Value::text("a fairly long supplier name"), Value::date(-3)},
        {},
        {Value::empty(), Value::boolean(true), Value::handle(9), Value::number("-1.25")},
    };
    const Rows built{{"ID", "Name", "Datum"}, rows, true};
    Rows encoded{{"ID", "Name", "Datum"}, {}, true};
    // The sender's pre-encoded form is the row count followed by each row from append_row. It must
    // equal what encode() makes of the built rows.
    append_count(encoded.encoded, 3);
    for (const auto& row : rows) append_row(encoded.encoded, row);
    EXPECT_EQ(encode(encoded), encode(built));
    EXPECT_EQ(decode(encode(encoded)), Message(built));
    std::string one;
    append_row(one, rows[2]);
    EXPECT_EQ(decode_row(one), rows[2]);
    // row_size is the bytes append_row writes, every kind of value among them.
    for (const auto& row : rows) {
        std::string alone;
        append_row(alone, row);
        // row_size predicts the byte count of append_row for each row.
        EXPECT_EQ(row_size(row), alone.size());
    }

    // Written value by value, the rows are the same bytes, and each row starts where its own does.
    std::string written;
    std::vector<std::size_t> starts;
    // RowWriter appends values to written and records in starts the offset where each row begins.
    RowWriter w(written, starts);
    w.row();
    // number_if_canonical writes and returns true only for canonical text.
    EXPECT_TRUE(w.number_if_canonical("1"));
    w.text("a fairly long supplier name");
    w.date(-3);
    w.row();
    w.row();
    w.empty();
    w.boolean(true);
    w.value(Value::handle(9));
    // A refused number writes nothing, as the byte comparison below proves, while number() throws
    // instead.
    EXPECT_FALSE(w.number_if_canonical("-01.25"));
    EXPECT_THROW(w.number("1.50"), ProtocolError);
    w.number("-1.25");
    // finish() adds the end offset, so 3 rows give 4 starts.
    w.finish();
    EXPECT_EQ(w.rows(), 3u);
    std::string counted;
    append_count(counted, 3);
    // The writer does not write the row count; the caller puts it in front.
    EXPECT_EQ(counted + written, encoded.encoded);
    ASSERT_EQ(starts.size(), 4u);
    // The bytes between starts[2] and starts[3] are the third row exactly as append_row writes it
    // alone.
    EXPECT_EQ(written.substr(starts[2], starts[3] - starts[2]), one);
    // Built rows written value by value, every kind among them and many rows: the same bytes as
    // append_row makes of them.
    std::string from_values, appended, counted_values;
    std::vector<std::size_t> value_starts;
    RowWriter v(from_values, value_starts);
    append_count(appended, 3000);
    append_count(counted_values, 3000);
    for (int i = 0; i < 1000; ++i)
        for (const auto& row : rows) {
            v.row();
            for (const Value& x : row) v.value(x);
            append_row(appended, row);
        }
    v.finish();
    EXPECT_EQ(counted_values + from_values, appended);
    // 3000 rows give 3001 starts, counting the end offset.
    EXPECT_EQ(value_starts.size(), 3001u);
    std::vector<std::size_t> none;
    std::string nothing;
    RowWriter empty(nothing, none);
    // Writing a value before any row() is a logic_error.
    EXPECT_THROW(empty.text("x"), std::logic_error);
    empty.finish();
    // With no rows, finish() leaves only the end offset 0.
    EXPECT_EQ(none, std::vector<std::size_t>{0});

    RowBatch batch;
    // One RowBatch is reused, and built comes again after smaller payloads, so the stored state
    // from an earlier batch must not leak into a later one.
    for (const Rows& r : {built, Rows{{}, {{Value::text("x")}}, false}, Rows{}, built}) {
        std::string payload = encode(r);
        ASSERT_TRUE(decode_rows(payload, batch));
        EXPECT_EQ(batch.columns, r.columns);
        EXPECT_EQ(batch.end, r.end);
        ASSERT_EQ(batch.row_count(), r.rows.size());
        for (std::size_t i = 0; i < r.rows.size(); ++i) {
            // starts[i + 1] - starts[i] is the value count of row i; each value is a slot that
            // batch.value resolves.
            ASSERT_EQ(batch.starts[i + 1] - batch.starts[i], r.rows[i].size());
            for (std::size_t k = 0; k < r.rows[i].size(); ++k)
                EXPECT_EQ(batch.value(batch.values[batch.starts[i] + k]), r.rows[i][k]);
        }
        EXPECT_EQ(batch.values.size(), batch.starts.back());
    }
    std::string done = encode(Done{});
    // A Done payload returns false and leaves both the batch and the payload untouched, so
    // row_count is still the 3 rows of built.
    EXPECT_FALSE(decode_rows(done, batch));
    EXPECT_EQ(done, encode(Done{}));
    EXPECT_EQ(batch.row_count(), 3u);
    using namespace std::string_literals;
    // Malformed Rows payloads throw ProtocolError instead of returning false.
    for (const std::string& bad : {"\x88\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x09\x00"s,
                                   "\x88\x00\x00\x00\x00\xff\xff\xff\xff"s,
                                   "\x88\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s}) {
        std::string payload = bad;
        EXPECT_THROW(decode_rows(payload, batch), ProtocolError);
    }
}

// A Rows reply cut anywhere or with any byte changed: the batch read in place refuses exactly what
// decode() refuses, and holds what it reads otherwise.
TEST(Protocol, RowBatchRefusesWhatDecodeRefusesWhereverAReplyIsCutOrChanged) {
    const Rows rows{{"ID", "Name"},
                    {{Value::number("100001"), Value::text("M\xfcller"), Value::date(58074), Value::number("-1.5")},
                     {Value::empty(), Value::boolean(true), Value::handle(7), Value::text(""), Value::number("0")},
                     {Value::date(-3), Value::text(std::string(300, 'x'))}},
                    true};
    const std::string payload = encode(rows);
    // For one input, compares decode() with the in-place read: both must refuse, or both must
    // accept and yield the same values.
    const auto agree = [](const std::string& bytes) {
        std::optional<Message> decoded;
        try {
            decoded = decode(bytes);
        } catch (const ProtocolError&) {
        }
        std::string in_place = bytes;
        RowBatch batch;
        bool read = false;
        try {
            read = decode_rows(in_place, batch);
        } catch (const ProtocolError&) {
            EXPECT_FALSE(decoded) << "read in place refuses what decode() reads";
            return;
        }
        // A false return means the bytes are now another message type, which is not compared.
        if (!read) return;  // another message
        ASSERT_TRUE(decoded) << "read in place what decode() refuses";
        const Rows& whole = std::get<Rows>(*decoded);
        ASSERT_EQ(batch.row_count(), whole.rows.size());
        for (std::size_t i = 0; i < whole.rows.size(); ++i) {
            ASSERT_EQ(batch.starts[i + 1] - batch.starts[i], whole.rows[i].size());
            for (std::size_t k = 0; k < whole.rows[i].size(); ++k)
                EXPECT_EQ(batch.value(batch.values[batch.starts[i] + k]), whole.rows[i][k]);
        }
    };
    // Every prefix of the payload, from empty to whole.
    for (std::size_t cut = 0; cut <= payload.size(); ++cut) agree(payload.substr(0, cut));
    // Positions start at 1, so the first payload byte is never changed; every other byte is tried
    // with 11 replacement values.
    for (std::size_t at = 1; at < payload.size(); ++at)
        for (const char changed : {'\x00', '\x01', '\x02', '\x03', '\x04', '\x05', '\x06', '0', '.', '\x7f', '\xff'}) {
            std::string bytes = payload;
            bytes[at] = changed;
            agree(bytes);
        }
}

TEST(Protocol, FrameRefusesAnOversizedMessage) {
    // The second argument caps the payload. A 100-character Xecute gives 1 + 4 + 100 = 105 bytes,
    // matching the 11 bytes of "S P0=1" above, so 50 is refused and 105 passes.
    EXPECT_THROW(frame(Xecute{std::string(100, 'x')}, 50), ProtocolError);
    EXPECT_NO_THROW(frame(Xecute{std::string(100, 'x')}, 105));
}

TEST(Protocol, RequestsAndRepliesAreToldApart) {
    // is_request separates the request types from the replies, and name_of gives each type's name.
    EXPECT_TRUE(is_request(MessageType::Hello));
    EXPECT_TRUE(is_request(MessageType::RelationshipInsert));
    EXPECT_FALSE(is_request(MessageType::Welcome));
    EXPECT_STREQ(name_of(MessageType::ResultSetNext), "ResultSetNext");
}

}  // namespace
}  // namespace orbisk::wire

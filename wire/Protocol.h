#pragma once
// The frame and message format between the clients and orbisk-server.
//
// A frame is a 4-byte big-endian payload length followed by the payload. The payload is one
// message: a type byte and its fields. Integers are big-endian; a byte string is a u32 length
// and the bytes, passed through unchanged (no character set is implied). The conversation is
// strictly alternating: the client sends one request, the server answers it with exactly one
// reply (the request's own reply type or Error), in order. docs/wire.md describes every field.
//
// Shared by the server and the client library: no Qt, no server code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orbisk::wire {

inline constexpr std::uint32_t protocol_version = 1;
inline constexpr std::uint16_t default_port = 1973;
inline constexpr std::size_t frame_header_size = 4;
// Largest payload a client accepts; a longer frame is refused before its body is read.
inline constexpr std::size_t default_max_payload = 16u * 1024 * 1024;
// Largest request the server accepts: requests are lines and property values, never bulk data.
inline constexpr std::size_t max_request_payload = 1024u * 1024;
// Result rows per batch when a request asks for 0 (the server's choice).
inline constexpr std::uint32_t default_batch = 100;
// Result rows per reply of a streamed answer that asks for 0.
inline constexpr std::uint32_t default_stream_batch = 1000;

// A malformed, truncated or oversized frame or message. The receiver closes the connection.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Error numbers -------------------------------------------------------------------------
// Positive numbers are M errors (<UNDEFINED>, <SYNTAX>, <PROTECT> ...), numbered by the M
// interpreter's table. Negative numbers belong to the session and object layer.
namespace error {
inline constexpr std::int32_t protocol = -1;            // malformed message; the session closes
inline constexpr std::int32_t refused = -2;             // hello refused: wrong or missing key
inline constexpr std::int32_t version = -3;             // unsupported protocol version
inline constexpr std::int32_t no_namespace = -4;        // unknown namespace
inline constexpr std::int32_t unexpected = -5;          // request before hello, reply type sent, ...
inline constexpr std::int32_t not_available = -6;       // operation not served by this server
inline constexpr std::int32_t no_object = -10;          // no object with that id
inline constexpr std::int32_t unknown_class = -11;
inline constexpr std::int32_t unknown_property = -12;
inline constexpr std::int32_t unknown_method = -13;
inline constexpr std::int32_t unknown_query = -14;
inline constexpr std::int32_t unknown_relationship = -15;
inline constexpr std::int32_t bad_handle = -16;         // not open in this session, or wrong kind
inline constexpr std::int32_t bad_arguments = -17;      // wrong count or kind of arguments
inline constexpr std::int32_t limit = -18;              // the session holds the most handles it may
inline constexpr std::int32_t busy = -7;                // the server serves the most sessions it may
inline constexpr std::int32_t server = -30;             // internal failure (storage ...); call undone
// Raised by clients only, never sent:
inline constexpr std::int32_t timeout = -40;            // no answer within the set time
inline constexpr std::int32_t connection_lost = -41;    // socket closed or unreadable
}  // namespace error

// ---- Values ----------------------------------------------------------------------------------

using Handle = std::uint32_t;  // session-local; 0 is "no handle"

enum class ValueKind : std::uint8_t {
    Empty = 0,
    Text = 1,     // bytes
    Number = 2,   // canonical M number text: "-1.5", ".25", "10", "0"
    Boolean = 3,
    Date = 4,     // day count, day 0 = 31 December 1840
    Handle = 5,   // an object of this session
};

struct Value {
    ValueKind kind = ValueKind::Empty;
    std::string bytes;        // Text, Number
    std::int64_t integer = 0; // Boolean (0/1), Date (day count), Handle

    static Value empty() { return {}; }
    static Value text(std::string s) { return {ValueKind::Text, std::move(s), 0}; }
    // Throws ProtocolError unless s is a canonical M number.
    static Value number(std::string s);
    static Value boolean(bool b) { return {ValueKind::Boolean, {}, b ? 1 : 0}; }
    static Value date(std::int32_t day_count) { return {ValueKind::Date, {}, day_count}; }
    static Value handle(Handle h) { return {ValueKind::Handle, {}, h}; }

    bool operator==(const Value&) const = default;
};

// "0", "12", "-3", ".5", "-1.25": no "+", no leading zeros, no trailing fraction zeros, no "-0".
bool is_canonical_number(std::string_view s);

struct Property {
    std::string name;
    Value value;
    bool operator==(const Property&) const = default;
};

// An object as the server holds it: everything the client needs so that property reads and
// sys_ID are local.
struct ObjectState {
    Handle handle = 0;
    std::string class_name;
    std::string id;  // "" while unsaved
    std::vector<Property> properties;
    bool operator==(const ObjectState&) const = default;
};

// Property writes the client holds locally, sent ahead of a call that needs them.
struct PendingWrites {
    Handle object = 0;
    std::vector<Property> properties;
    bool operator==(const PendingWrites&) const = default;
};

struct Argument {
    Value value;
    bool by_reference = false;
    bool operator==(const Argument&) const = default;
};

struct WrittenBack {
    std::uint32_t index = 0;  // argument position, from 0
    Value value;
    bool operator==(const WrittenBack&) const = default;
};

// ---- Requests (client to server) -------------------------------------------------------------

struct Hello {
    std::uint32_t version = protocol_version;
    std::string name_space;   // "ORBISK"
    std::string admin_key;    // "" for a program session
    bool operator==(const Hello&) const = default;
};

// One M line in the session; the answer is P0. Also reached as class method Xecute of QX.Windows.
struct Xecute {
    std::string line;
    bool operator==(const Xecute&) const = default;
};

struct OpenId {
    std::string class_name;
    std::string id;
    bool operator==(const OpenId&) const = default;
};

// Reply: CallReply, answer = the new object's handle, written_back[0] = the initial value
// (when given), objects[0] = the new object.
struct New {
    std::string class_name;
    std::optional<Value> initial;
    bool operator==(const New&) const = default;
};

struct PropertyGet {
    Handle object = 0;
    std::string property;
    bool operator==(const PropertyGet&) const = default;
};

// Writes without saving (for a client that does not keep them locally). Reply: Done.
struct PropertySet {
    std::vector<PendingWrites> writes;
    bool operator==(const PropertySet&) const = default;
};

// sys_Save: applies the pending writes (of the object and of any relationship members the client
// changed), then stores the object with its changed and inserted members.
// Reply: CallReply, answer = the save's status, objects = every object stored, the target first.
struct Save {
    Handle object = 0;
    std::vector<PendingWrites> pending;
    bool operator==(const Save&) const = default;
};

// sys_close of an object, class object or result set. Never saves. Reply: Done.
struct Close {
    Handle handle = 0;
    bool operator==(const Close&) const = default;
};

// Several handles closed in one round trip, as Close closes each (the members of a walk with
// their parent). Every handle open in the session is closed, also when another is not.
// Reply: Done, or Error -16 naming the first handle that was not open.
struct CloseMany {
    std::vector<Handle> handles;
    bool operator==(const CloseMany&) const = default;
};

// sys_deleteid. Reply: ValueReply with the status.
struct DeleteId {
    std::string class_name;
    std::string id;
    bool operator==(const DeleteId&) const = default;
};

// <Property>LogicalToODBC(value). Reply: ValueReply with the display text.
struct LogicalToOdbc {
    std::string class_name;
    std::string property;
    Value value;
    bool operator==(const LogicalToOdbc&) const = default;
};

// Checks the class and gives a handle for sys_close; class methods are called by class name.
// Reply: HandleReply.
struct ClassObject {
    std::string class_name;
    bool operator==(const ClassObject&) const = default;
};

// Reply: CallReply; objects holds the target's state after the call and any object that a
// Handle value in the answer refers to.
struct InstanceCall {
    Handle object = 0;
    std::string method;
    std::vector<Argument> arguments;
    std::vector<PendingWrites> pending;
    bool operator==(const InstanceCall&) const = default;
};

struct ClassCall {
    std::string class_name;
    std::string method;
    std::vector<Argument> arguments;
    bool operator==(const ClassCall&) const = default;
};

// Reply: HandleReply.
struct ResultSetOpen {
    std::string class_name;
    std::string query;
    bool operator==(const ResultSetOpen&) const = default;
};

// Runs the query (its rows are fixed now) and returns the column names and the first batch.
// Reply: Rows.
struct ResultSetExecute {
    Handle result_set = 0;
    std::vector<Value> arguments;
    std::uint32_t batch = 0;  // rows wanted in the first batch; 0 = the server's default
    bool operator==(const ResultSetExecute&) const = default;
};

// The next batch after the rows already sent. Reply: Rows (no column names).
struct ResultSetNext {
    Handle result_set = 0;
    std::uint32_t batch = 0;
    bool operator==(const ResultSetNext&) const = default;
};

// Runs the query as ResultSetExecute does and sends every row at once, for a reader of all of
// them: Rows after Rows of at most `batch` rows each while the query runs, the first with the
// column names, the last with end set. An Error in place of a Rows ends the answer: the query
// failed, and the rows sent before it are not its result.
struct ResultSetStream {
    Handle result_set = 0;
    std::vector<Value> arguments;
    std::uint32_t batch = 0;  // rows per reply; 0 = the server's default for a stream
    bool operator==(const ResultSetStream&) const = default;
};

// One column of one row, both counted from 1. Reply: ValueReply ("" outside the rows).
struct ResultSetGetData {
    Handle result_set = 0;
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    bool operator==(const ResultSetGetData&) const = default;
};

// Keys after `key` in M collation ("" starts). Reply: Keys.
struct RelationshipNext {
    Handle parent = 0;
    std::string relationship;
    Value key;
    std::uint32_t max = 0;  // 0 = all remaining keys
    bool operator==(const RelationshipNext&) const = default;
};

// The members at these keys, with all their properties. Reply: Members, one entry per key.
struct RelationshipGetAt {
    Handle parent = 0;
    std::string relationship;
    std::vector<Value> keys;
    bool operator==(const RelationshipGetAt&) const = default;
};

// Adds a member; the parent's Save stores it. Reply: CallReply, objects = the member's state
// (with its key) and the parent's.
struct RelationshipInsert {
    Handle parent = 0;
    std::string relationship;
    Handle member = 0;
    bool operator==(const RelationshipInsert&) const = default;
};

// ---- Replies (server to client) --------------------------------------------------------------

enum class SessionKind : std::uint8_t { Administrator = 1, Program = 2 };

struct Welcome {
    std::uint32_t version = protocol_version;
    SessionKind kind = SessionKind::Program;
    std::string server_version;  // the $ZVERSION text
    bool operator==(const Welcome&) const = default;
};

// Any request may be answered by Error; an Error answering Hello is a refusal, and the server
// closes the connection after it.
struct Error {
    std::int32_t number = 0;
    std::string description;
    bool operator==(const Error&) const = default;
};

struct Done {
    bool operator==(const Done&) const = default;
};

struct ValueReply {
    Value value;
    bool operator==(const ValueReply&) const = default;
};

struct ObjectReply {
    ObjectState object;
    bool operator==(const ObjectReply&) const = default;
};

struct HandleReply {
    Handle handle = 0;
    bool operator==(const HandleReply&) const = default;
};

struct CallReply {
    Value answer;
    std::vector<WrittenBack> written_back;  // every by-reference argument, in order
    std::vector<ObjectState> objects;
    bool operator==(const CallReply&) const = default;
};

struct Rows {
    std::vector<std::string> columns;  // on the reply to ResultSetExecute only
    std::vector<std::vector<Value>> rows;
    bool end = false;  // no rows follow these
    // The sender's side only: the rows already encoded (their count, then each row as
    // append_row writes it), sent in place of `rows` when not empty. decode() never fills it.
    std::string encoded = {};
    // The sender's side only: kept_count rows encoded as append_row writes them (without the
    // count), in bytes the sender keeps until the reply is framed; sent in place of `rows` and
    // `encoded` when kept_count is not 0. A batch of a result set is sent without a copy of its own.
    std::string_view kept = {};
    std::uint32_t kept_count = 0;
    bool operator==(const Rows&) const = default;
};

// A row's bytes as Rows carries them (its value count and its values), for a sender that keeps
// rows encoded rather than built.
void append_row(std::string& out, const std::vector<Value>& row);
// The bytes append_row writes for a row.
std::size_t row_size(const std::vector<Value>& row);
// The row that append_row wrote; throws ProtocolError as decode() would.
std::vector<Value> decode_row(std::string_view bytes);
// The count that starts Rows::encoded.
void append_count(std::string& out, std::uint32_t count);

// Rows written value by value straight into the bytes append_row would make of them, so that a
// long result set is made without a vector per row or a string per value. Each row's bytes
// begin at starts[i]; finish() adds the end. The same bytes as append_row, row for row.
class RowWriter {
public:
    RowWriter(std::string& out, std::vector<std::size_t>& starts) : out_(out), starts_(starts), used_(out.size()) {}
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Ends the row before (if any) and begins the next.
    void row();
    void empty() { add(ValueKind::Empty); }
    void text(std::string_view bytes) { add_bytes(ValueKind::Text, bytes); }
    // Throws ProtocolError unless the text is a canonical M number.
    void number(std::string_view canonical);
    // A Number when the text is a canonical M number (true); otherwise nothing is written.
    bool number_if_canonical(std::string_view text);
    void boolean(bool b);
    void date(std::int32_t day_count);
    void value(const Value& v);
    // Room for about this many more bytes made at once, where the writer knows the size ahead.
    void expect(std::size_t bytes) {
        if (out_.size() - used_ < bytes) out_.resize(used_ + bytes);
    }
    // Ends the last row; the writer takes no more values.
    void finish();
    std::size_t rows() const { return rows_; }

    // Hands the complete rows not yet handed on to send (their bytes and count) whenever `rows`
    // of them, or `bytes` of them, are written: a long answer travels while it is made. The
    // rows after the last hand-over stay with the writer's caller.
    using Send = std::function<void(std::string_view rows, std::uint32_t count)>;
    void send_every(std::size_t rows, std::size_t bytes, Send send);
    // Rows handed to send so far.
    std::size_t sent() const { return sent_rows_; }

private:
    void add(ValueKind kind);
    void add_bytes(ValueKind kind, std::string_view bytes);
    void u32(std::uint32_t n);
    void count_value();
    void end_row();
    // Room for n more bytes after the written ones. The string runs ahead of what is written, so
    // that a value is stored without the bookkeeping of an append; finish() cuts it back.
    char* room(std::size_t n) {
        if (out_.size() - used_ < n) grow(n);
        return out_.data() + used_;
    }
    void grow(std::size_t n);
    void pass_on();

    std::string& out_;
    std::vector<std::size_t>& starts_;
    std::size_t used_;           // bytes written; out_ may be longer until finish()
    std::size_t row_at_ = 0;     // where the open row's count lies
    std::uint32_t in_row_ = 0;   // values of the open row
    bool open_ = false;
    std::size_t rows_ = 0;
    Send send_;
    std::size_t send_rows_ = 0, send_bytes_ = 0;
    std::size_t sent_rows_ = 0, sent_at_ = 0;  // rows handed on, and where the next begins
};

struct Keys {
    std::vector<Value> keys;
    bool end = false;  // no key follows these
    bool operator==(const Keys&) const = default;
};

struct Members {
    std::vector<std::optional<ObjectState>> members;  // nullopt: no member at that key
    // The reply's body as MembersWriter wrote it, sent in place of members when not empty; a
    // decoded reply always has members.
    std::string encoded;
    bool operator==(const Members&) const = default;
};

// A Members reply's body written straight from the members where the sender holds them, without
// an ObjectState of each: decoded, the Members whose members have these values (the bytes
// encode() makes of it when its first member has `names`). `names` are the properties every
// member is expected to have, named once.
class MembersWriter {
public:
    MembersWriter(std::string& out, std::span<const std::string_view> names, std::uint32_t members);
    MembersWriter(const MembersWriter&) = delete;
    MembersWriter& operator=(const MembersWriter&) = delete;

    // No member at this key.
    void nothing();
    // A member, then one value for each of its names, in their order: the shared names, or
    // names of its own (sent as the shared ones when they are the same).
    void member(Handle handle, std::string_view class_name, std::string_view id) {
        member(handle, class_name, id, shared_);
    }
    void member(Handle handle, std::string_view class_name, std::string_view id,
                std::span<const std::string_view> names);
    void empty() { next_value(ValueKind::Empty); }
    void text(std::string_view bytes);
    // Throws ProtocolError unless the text is a canonical M number.
    void number(std::string_view canonical);
    // A Number when the text is a canonical M number (true); otherwise nothing is written.
    bool number_if_canonical(std::string_view text);
    void boolean(bool b);
    void date(std::int32_t day_count);
    // Checks that every member announced came, each with all its values.
    void finish();

private:
    // Checks that a value is due, and names it when the member's names are its own.
    void name_next();
    void next_value(ValueKind kind);
    // A value of bytes (a text, a number), its kind written with them.
    void next_bytes(ValueKind kind, std::string_view bytes);
    void close_member();

    std::string& out_;
    std::span<const std::string_view> shared_;
    bool share_ = false;
    std::span<const std::string_view> names_;  // the open member's
    std::size_t at_ = 0;                       // values of the open member written
    bool named_ = false;                       // its values go without their names
    bool open_ = false;
    std::uint32_t announced_ = 0, written_ = 0;
};

// ---- Messages --------------------------------------------------------------------------------

enum class MessageType : std::uint8_t {
    Hello = 0x01,
    Xecute = 0x02,
    OpenId = 0x10,
    New = 0x11,
    PropertyGet = 0x12,
    PropertySet = 0x13,
    Save = 0x14,
    Close = 0x15,
    DeleteId = 0x16,
    LogicalToOdbc = 0x17,
    ClassObject = 0x18,
    InstanceCall = 0x19,
    ClassCall = 0x1A,
    CloseMany = 0x1B,
    ResultSetOpen = 0x20,
    ResultSetExecute = 0x21,
    ResultSetNext = 0x22,
    ResultSetGetData = 0x23,
    ResultSetStream = 0x24,
    RelationshipNext = 0x30,
    RelationshipGetAt = 0x31,
    RelationshipInsert = 0x32,

    Welcome = 0x81,
    Error = 0x82,
    Done = 0x83,
    ValueReply = 0x84,
    ObjectReply = 0x85,
    HandleReply = 0x86,
    CallReply = 0x87,
    Rows = 0x88,
    Keys = 0x89,
    Members = 0x8A,
};

// The order of the alternatives is the order of MessageType above.
using Message = std::variant<
    Hello, Xecute, OpenId, New, PropertyGet, PropertySet, Save, Close, DeleteId, LogicalToOdbc,
    ClassObject, InstanceCall, ClassCall, CloseMany, ResultSetOpen, ResultSetExecute, ResultSetNext,
    ResultSetGetData, ResultSetStream, RelationshipNext, RelationshipGetAt, RelationshipInsert,
    Welcome, Error, Done, ValueReply, ObjectReply, HandleReply, CallReply, Rows, Keys, Members>;

MessageType type_of(const Message& m);
bool is_request(MessageType t);
const char* name_of(MessageType t);

// The payload of a message (without the frame header).
std::string encode(const Message& m);
// Parses one payload; throws ProtocolError on an unknown type, a field that runs past the end,
// an invalid value and trailing bytes.
Message decode(std::string_view payload);

// A Rows reply as a client reading a result set holds it: the payload as received, and each
// value as a place in it, so that a value's bytes are copied only when the value is read.
// Row i is values[starts[i]] up to values[starts[i + 1]].
struct RowBatch {
    // Text and Number: the bytes payload[at, at + size). Boolean, Date, Handle: integer.
    struct Slot {
        ValueKind kind;
        std::uint32_t at, size;
        std::int64_t integer;
    };
    std::vector<std::string> columns;
    std::string payload;
    std::vector<Slot> values;
    std::vector<std::uint32_t> starts;
    bool end = false;

    std::size_t row_count() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view bytes(const Slot& s) const { return std::string_view(payload).substr(s.at, s.size); }
    Value value(const Slot& s) const { return {s.kind, std::string(bytes(s)), s.integer}; }
};

// Decodes a payload that holds a Rows message into batch, checked as decode() checks it; the
// batch takes the payload (and gives its old one back in its place). False (batch and payload
// untouched) when the payload is another message.
bool decode_rows(std::string& payload, RowBatch& batch);

// A Members reply as a client holds it: the payload as received, the names the reply shares
// once for all its members, and each value of a member they name as a place in the payload, so
// that a value's bytes are copied only when the value is read. A member with names of its own
// has them in own.
struct MemberBatch {
    struct Member {
        Handle handle = 0;
        std::string class_name;
        std::string id;
        std::uint32_t first = 0;    // its values: values[first] on, one for each of names
        std::vector<Property> own;  // when the member is not named by names
        bool named = true;
    };
    std::string payload;
    std::vector<std::string> names;
    std::vector<RowBatch::Slot> values;
    std::vector<std::optional<Member>> members;  // nullopt: no member at that key
};

// Decodes a payload that holds a Members message into batch, checked as decode() checks it; the
// batch takes the payload. False (batch and payload untouched) when the payload is another message.
bool decode_members(std::string& payload, MemberBatch& batch);

// The whole frame: header and payload. Throws ProtocolError when the payload exceeds max_payload.
std::string frame(const Message& m, std::size_t max_payload = default_max_payload);
// The same into out (its room used again).
void frame_into(std::string& out, const Message& m, std::size_t max_payload = default_max_payload);

// Splits a byte stream into payloads. Feed it what the socket gives; take complete payloads with
// next(). A length of 0 or above the limit throws at once, before the body arrives.
class FrameDecoder {
public:
    explicit FrameDecoder(std::size_t max_payload = default_max_payload) : max_(max_payload) {}

    void feed(std::string_view bytes);
    // The next complete payload, or nullopt when more bytes are needed.
    std::optional<std::string> next();
    // Call when the peer has closed: throws ProtocolError when a frame was cut off.
    void finish() const;
    // Bytes held of a frame not yet complete.
    std::size_t buffered() const { return buf_.size() - pos_; }
    // A new limit for the frames not yet taken (a server allows small frames before Hello).
    void set_max_payload(std::size_t max_payload);

private:
    void check_header() const;

    std::size_t max_;
    std::string buf_;
    std::size_t pos_ = 0;
};

}  // namespace orbisk::wire

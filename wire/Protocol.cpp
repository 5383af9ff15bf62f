/*
 * Encodes each protocol message as one type byte followed by its fields in big-endian order,
 * decodes it back, and wraps payloads in length-prefixed frames. Fields<T> lists each struct's
 * members once, and Writer::put and Reader::get both walk that list, so the two directions share
 * one field order. Rows and Members also have streaming paths: RowWriter and MembersWriter build
 * their bytes in place, and decode_rows and decode_members keep the payload and record offsets
 * into it instead of copying values. FrameDecoder collects bytes as they arrive and hands out one
 * whole payload at a time; check_header rejects a bad length as soon as its header is buffered.
 */
#include "Protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace orbisk::wire {

namespace {

// Each struct lists its fields once; the writer and the reader walk the same list, so the
// encoding of a message cannot drift from its decoding.
template <class T> struct Fields;
// Specializes Fields<T> with a tuple of member pointers. The order in the list is the order on the
// wire, so reordering the arguments changes the encoding on both sides at once.
#define ORBISK_WIRE_FIELDS(T, ...) \
    template <> struct Fields<T> { static constexpr auto list = std::make_tuple(__VA_ARGS__); }

// A property goes out as its name's byte string followed by its tagged value.
ORBISK_WIRE_FIELDS(Property, &Property::name, &Property::value);
ORBISK_WIRE_FIELDS(ObjectState, &ObjectState::handle, &ObjectState::class_name, &ObjectState::id,
                   &ObjectState::properties);
ORBISK_WIRE_FIELDS(PendingWrites, &PendingWrites::object, &PendingWrites::properties);
ORBISK_WIRE_FIELDS(Argument, &Argument::by_reference, &Argument::value);
ORBISK_WIRE_FIELDS(WrittenBack, &WrittenBack::index, &WrittenBack::value);

ORBISK_WIRE_FIELDS(Hello, &Hello::version, &Hello::name_space, &Hello::admin_key);
ORBISK_WIRE_FIELDS(Xecute, &Xecute::line);
ORBISK_WIRE_FIELDS(OpenId, &OpenId::class_name, &OpenId::id);
ORBISK_WIRE_FIELDS(New, &New::class_name, &New::initial);
ORBISK_WIRE_FIELDS(PropertyGet, &PropertyGet::object, &PropertyGet::property);
ORBISK_WIRE_FIELDS(PropertySet, &PropertySet::writes);
ORBISK_WIRE_FIELDS(Save, &Save::object, &Save::pending);
ORBISK_WIRE_FIELDS(Close, &Close::handle);
ORBISK_WIRE_FIELDS(CloseMany, &CloseMany::handles);
ORBISK_WIRE_FIELDS(DeleteId, &DeleteId::class_name, &DeleteId::id);
ORBISK_WIRE_FIELDS(LogicalToOdbc, &LogicalToOdbc::class_name, &LogicalToOdbc::property,
                   &LogicalToOdbc::value);
ORBISK_WIRE_FIELDS(ClassObject, &ClassObject::class_name);
ORBISK_WIRE_FIELDS(InstanceCall, &InstanceCall::object, &InstanceCall::method,
                   &InstanceCall::arguments, &InstanceCall::pending);
ORBISK_WIRE_FIELDS(ClassCall, &ClassCall::class_name, &ClassCall::method, &ClassCall::arguments);
ORBISK_WIRE_FIELDS(ResultSetOpen, &ResultSetOpen::class_name, &ResultSetOpen::query);
ORBISK_WIRE_FIELDS(ResultSetExecute, &ResultSetExecute::result_set, &ResultSetExecute::arguments,
                   &ResultSetExecute::batch);
ORBISK_WIRE_FIELDS(ResultSetNext, &ResultSetNext::result_set, &ResultSetNext::batch);
ORBISK_WIRE_FIELDS(ResultSetStream, &ResultSetStream::result_set, &ResultSetStream::arguments,
                   &ResultSetStream::batch);
ORBISK_WIRE_FIELDS(ResultSetGetData, &ResultSetGetData::result_set, &ResultSetGetData::row,
                   &ResultSetGetData::column);
ORBISK_WIRE_FIELDS(RelationshipNext, &RelationshipNext::parent, &RelationshipNext::relationship,
                   &RelationshipNext::key, &RelationshipNext::max);
ORBISK_WIRE_FIELDS(RelationshipGetAt, &RelationshipGetAt::parent,
                   &RelationshipGetAt::relationship, &RelationshipGetAt::keys);
ORBISK_WIRE_FIELDS(RelationshipInsert, &RelationshipInsert::parent,
                   &RelationshipInsert::relationship, &RelationshipInsert::member);

ORBISK_WIRE_FIELDS(Welcome, &Welcome::version, &Welcome::kind, &Welcome::server_version);
ORBISK_WIRE_FIELDS(Error, &Error::number, &Error::description);
// Done has no fields, so its payload is the type byte alone.
template <> struct Fields<Done> { static constexpr auto list = std::tuple<>{}; };
ORBISK_WIRE_FIELDS(ValueReply, &ValueReply::value);
ORBISK_WIRE_FIELDS(ObjectReply, &ObjectReply::object);
ORBISK_WIRE_FIELDS(HandleReply, &HandleReply::handle);
ORBISK_WIRE_FIELDS(CallReply, &CallReply::answer, &CallReply::written_back, &CallReply::objects);
// Reader decodes Rows through this list as columns, rows and end. Writer::put writes the same
// layout whether the rows come from rows, from encoded or from kept.
template <> struct Fields<Rows> {
    static constexpr auto list = std::make_tuple(&Rows::columns, &Rows::rows, &Rows::end);
};
ORBISK_WIRE_FIELDS(Keys, &Keys::keys, &Keys::end);
#undef ORBISK_WIRE_FIELDS

// These traits select the vector and optional branches of put and get at compile time.
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// The longest property name a Members reply names once for all its members.
constexpr std::size_t max_shared_name = 255;

// Appends to a string the caller owns. Nothing is framed here: lengths appear only where bytes()
// or a vector count writes them.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
    void u32(std::uint32_t v) {
        const char be[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                            static_cast<char>(v)};
        out_.append(be, sizeof be);
    }
    void bytes(std::string_view s) {
        // The length prefix is 32 bits, so a longer string cannot be represented and is refused
        // before anything is written.
        if (s.size() > UINT32_MAX) throw ProtocolError("byte string too long");
        u32(static_cast<std::uint32_t>(s.size()));
        out_.append(s);
    }

    // The branches are tested in order. bool comes first, so a flag is written as one byte rather
    // than as an integer. Any enum is written as a single byte.
    template <class T> void put(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            u8(v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            u32(v);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            // Two's complement is kept bit for bit: -1 goes out as FF FF FF FF, and the reader's
            // cast back restores it.
            u32(static_cast<std::uint32_t>(v));
        } else if constexpr (std::is_enum_v<T>) {
            u8(static_cast<std::uint8_t>(v));
        } else if constexpr (std::is_same_v<T, std::string>) {
            bytes(v);
        } else if constexpr (std::is_same_v<T, Value>) {
            put_value(v);
        } else if constexpr (IsVector<T>::value) {
            // A count and then the elements. An empty vector is four zero bytes.
            u32(static_cast<std::uint32_t>(v.size()));
            for (const auto& e : v) put(e);
        } else if constexpr (IsOptional<T>::value) {
            // A presence flag, followed by the value only when present.
            u8(v ? 1 : 0);
            if (v) put(*v);
        } else if constexpr (std::is_same_v<T, Rows>) {
            put(v.columns);
            // Three sources give one layout. With kept_count set, the count is written here and
            // kept follows verbatim. Otherwise a non-empty encoded is appended as is, so it
            // carries its own count. Otherwise rows is encoded here.
            if (v.kept_count != 0) {
                u32(v.kept_count);
                out_.append(v.kept);
            } else if (v.encoded.empty()) {
                put(v.rows);
            } else {
                out_.append(v.encoded);
            }
            put(v.end);
        } else if constexpr (std::is_same_v<T, Members>) {
            // A pre-encoded reply is appended verbatim; otherwise its members are encoded with
            // shared names.
            if (v.encoded.empty()) put_members(v);
            else out_.append(v.encoded);
        } else {
            // Any other struct: a fold expression puts each field in Fields order.
            std::apply([&](auto... field) { (put(v.*field), ...); }, Fields<T>::list);
        }
    }

private:
    // The members of one relationship mostly share their property names: the reply names them
    // once (those of its first member), and a member with just these names sends only its values.
    void put_members(const Members& v) {
        // Absent members are skipped, and the names come from the first member that is present.
        const std::vector<Property>* first = nullptr;
        for (const auto& m : v.members)
            if (m) {
                first = &m->properties;
                break;
            }
        // Names are shared only when a present member exists and each of its names fits in 255
        // bytes. Otherwise the header carries zero names and every member sends its own.
        const bool share = first && std::all_of(first->begin(), first->end(), [](const Property& p) {
            return p.name.size() <= max_shared_name;
        });
        // For example, a first member with properties a and b writes the count 2 and then "a" and
        // "b".
        u32(share ? static_cast<std::uint32_t>(first->size()) : 0);
        if (share)
            for (const Property& p : *first) bytes(p.name);
        u32(static_cast<std::uint32_t>(v.members.size()));
        for (const auto& m : v.members) {
            u8(m ? 1 : 0);
            if (!m) continue;
            put(m->handle);
            put(m->class_name);
            put(m->id);
            // A member counts as named only when its names match the shared ones in number and in
            // order. A member with b, a instead of a, b sends its full properties.
            const bool named = share && std::equal(m->properties.begin(), m->properties.end(), first->begin(),
                                                   first->end(), [](const Property& a, const Property& b) {
                                                       return a.name == b.name;
                                                   });
            u8(named ? 1 : 0);
            if (!named) {
                put(m->properties);
                continue;
            }
            // Even a named member sends its count, and the reader checks it against the number of
            // shared names.
            u32(static_cast<std::uint32_t>(m->properties.size()));
            for (const Property& p : m->properties) put_value(p.value);
        }
    }

    // A kind byte, then a payload that depends on the kind. Empty takes the kind byte alone.
    void put_value(const Value& v) {
        put(v.kind);
        switch (v.kind) {
        case ValueKind::Empty: break;
        case ValueKind::Text:
        case ValueKind::Number: bytes(v.bytes); break;
        case ValueKind::Boolean: u8(v.integer ? 1 : 0); break;
        case ValueKind::Date:
        // A Date's day count is narrowed to 32 bits, and a negative count goes out in two's
        // complement.
        case ValueKind::Handle: u32(static_cast<std::uint32_t>(v.integer)); break;
        }
    }

    std::string& out_;
};

// Reads from a view over bytes the caller owns and advances pos_. Any shortfall or malformed field
// throws ProtocolError. Slots returned by slot() and slots() are offsets into that view, so they
// mean something only together with the same buffer.
class Reader {
    // Room made ahead for a vector; beyond it the vector grows as its elements arrive.
    static constexpr std::size_t max_reserve = 4096;

public:
    explicit Reader(std::string_view in) : in_(in) {}

    // The decoders use this to reject bytes left over after a message.
    bool at_end() const { return pos_ == in_.size(); }

    std::uint8_t u8() {
        need(1, "a byte");
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t u32() {
        need(4, "a 32-bit integer");
        const auto* b = reinterpret_cast<const unsigned char*>(in_.data() + pos_);
        pos_ += 4;
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    }
    std::string bytes() {
        std::string s;
        bytes_into(s);
        return s;
    }
    void bytes_into(std::string& s) {
        // need() checks the announced length against the bytes left before anything is copied.
        std::uint32_t n = u32();
        need(n, "a byte string");
        s.assign(in_.data() + pos_, n);
        pos_ += n;
    }

    // A list's element count. Every element takes at least one byte: a count beyond what is
    // left is a lie, and growing element by element keeps memory bounded by the frame's size.
    std::uint32_t elements() {
        // For example, a count of 1000 with 10 bytes left throws here, before any room is
        // reserved.
        std::uint32_t n = u32();
        if (n > in_.size() - pos_) throw ProtocolError("element count runs past the end");
        return n;
    }

    template <class T> void get(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t b = u8();
            // Only 0 and 1 are accepted, so each flag has exactly one encoding.
            if (b > 1) throw ProtocolError("flag is neither 0 nor 1");
            v = b == 1;
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            v = u32();
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            v = static_cast<std::int32_t>(u32());
        } else if constexpr (std::is_same_v<T, SessionKind>) {
            std::uint8_t b = u8();
            // Only 1 and 2 are accepted for SessionKind; any other byte is refused.
            if (b != 1 && b != 2) throw ProtocolError("unknown session kind");
            v = static_cast<SessionKind>(b);
        } else if constexpr (std::is_same_v<T, std::string>) {
            v = bytes();
        } else if constexpr (std::is_same_v<T, Value>) {
            get_value(v);
        } else if constexpr (IsVector<T>::value) {
            std::uint32_t n = elements();
            v.clear();
            // For example, a count of 100000 reserves 4096 elements, and the rest grow in as they
            // are read.
            v.reserve(std::min<std::size_t>(n, max_reserve));
            for (std::uint32_t i = 0; i < n; ++i) get(v.emplace_back());
        } else if constexpr (IsOptional<T>::value) {
            bool present = false;
            get(present);
            // emplace() constructs the value first, and it is then read in place. An absent value
            // resets the optional.
            if (present) get(v.emplace());
            else v.reset();
        } else if constexpr (std::is_same_v<T, Members>) {
            get_members(v);
        } else {
            // Fields are read in the same order that Writer::put wrote them.
            std::apply([&](auto... field) { (get(v.*field), ...); }, Fields<T>::list);
        }
    }

    // A value left where it lies: checked as get() checks it, its bytes not copied.
    RowBatch::Slot slot() {
        // The kind bytes 0 to 5 map to Empty, Text, Number, Boolean, Date and Handle, as get_value
        // maps them. Text and Number record an offset and length into in_. The other kinds carry
        // their value in the integer field, with offset and length 0.
        const std::uint8_t kind = u8();
        switch (kind) {
        case 0: return {ValueKind::Empty, 0, 0, 0};
        case 1:
        case 2: {
            const std::uint32_t n = u32();
            need(n, "a byte string");
            // The offset is stored in 32 bits, so the input must stay under 4 GiB for it to be
            // exact.
            const RowBatch::Slot s{static_cast<ValueKind>(kind), static_cast<std::uint32_t>(pos_), n, 0};
            pos_ += n;
            if (kind == 2 && !is_canonical_number(in_.substr(s.at, n)))
                throw ProtocolError("not a canonical number: \"" + std::string(in_.substr(s.at, n)) + "\"");
            return s;
        }
        case 3: {
            bool b = false;
            get(b);
            return {ValueKind::Boolean, 0, 0, b ? 1 : 0};
        }
        case 4: return {ValueKind::Date, 0, 0, static_cast<std::int32_t>(u32())};
        case 5: return {ValueKind::Handle, 0, 0, u32()};
        }
        throw ProtocolError("unknown value kind " + std::to_string(kind));
    }

    // A row's n values appended to out, each checked as slot() checks it. Texts, numbers and
    // dates, most of a list's values, are read here without a call per field.
    void slots(std::uint32_t n, std::vector<RowBatch::Slot>& out) {
        const char* const in = in_.data();
        const std::size_t size = in_.size();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t at = pos_;
            // At the end of the input, 0xff matches no fast case, so slot() is the one to report
            // the missing byte.
            const auto kind = at < size ? static_cast<std::uint8_t>(in[at]) : std::uint8_t{0xff};
            // The fast path needs the kind byte plus four more bytes, which are either a length or
            // a date.
            if ((kind == 1 || kind == 2 || kind == 4) && size - at >= 5) {
                const auto* b = reinterpret_cast<const unsigned char*>(in + at + 1);
                const std::uint32_t v = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
                if (kind == 4) {
                    out.push_back({ValueKind::Date, 0, 0, static_cast<std::int32_t>(v)});
                    pos_ = at + 5;
                    continue;
                }
                // The string must fit in what follows its header. For example, at 10 with a size
                // of 20, lengths up to 5 pass; longer ones fall through to slot(), which throws.
                if (v <= size - at - 5) {
                    const auto from = static_cast<std::uint32_t>(at + 5);
                    if (kind == 2 && !is_canonical_number(in_.substr(from, v)))
                        throw ProtocolError("not a canonical number: \"" + std::string(in_.substr(from, v)) + "\"");
                    out.push_back({static_cast<ValueKind>(kind), from, v, 0});
                    pos_ = at + 5 + v;
                    continue;
                }
            }
            out.push_back(slot());  // the other kinds, and the errors as slot() reports them
        }
    }

private:
    // Each member named by the reply's names gets its own copy of them: a short name bounds
    // what a value of one byte can grow into.
    void get_members(Members& v) {
        // Decodes into a batch first and then expands it, so the format is checked in only one
        // place.
        MemberBatch batch;
        get_members(batch);
        v.members.clear();
        v.members.reserve(batch.members.size());
        for (auto& m : batch.members) {
            auto& state = v.members.emplace_back();
            if (!m) continue;
            // Unnamed members move their own properties over. Named ones are filled below from the
            // shared names.
            state.emplace(ObjectState{m->handle, std::move(m->class_name), std::move(m->id), std::move(m->own)});
            if (!m->named) continue;
            state->properties.reserve(batch.names.size());
            for (std::size_t k = 0; k < batch.names.size(); ++k) {
                // A named member's values start at its first index and run for as many slots as
                // there are names.
                const RowBatch::Slot& s = batch.values[m->first + k];
                // The bytes are copied out of in_. A non-text slot has offset 0 and length 0, so
                // it gives an empty string.
                state->properties.push_back({batch.names[k], {s.kind, std::string(in_.substr(s.at, s.size)), s.integer}});
            }
        }
    }

public:
    // The same with the names kept once and the values left where they lie.
    void get_members(MemberBatch& v) {
        // The names are read and length-checked before the member count, as MembersWriter and
        // put_members write them.
        get_shared_names(v.names);
        const std::uint32_t n = elements();
        v.members.clear();
        v.values.clear();
        v.members.reserve(std::min<std::size_t>(n, max_reserve));
        for (std::uint32_t i = 0; i < n; ++i) {
            auto& m = v.members.emplace_back();
            bool present = false;
            get(present);
            if (!present) continue;
            MemberBatch::Member& s = m.emplace();
            get(s.handle);
            get(s.class_name);
            get(s.id);
            get(s.named);
            if (!s.named) {
                get(s.own);
                continue;
            }
            // For example, with three shared names, a member announcing two values throws here.
            named_values(v.names.size());
            // Members of a walk are alike: room for all of them at the first, bounded by the frame.
            if (v.values.empty()) v.values.reserve(std::min<std::size_t>(std::size_t{n} * v.names.size(), in_.size()));
            // This records where this member's values begin in the shared values vector.
            s.first = static_cast<std::uint32_t>(v.values.size());
            slots(static_cast<std::uint32_t>(v.names.size()), v.values);
        }
    }

private:
    // Names longer than 255 bytes are refused, which matches the limit the writers keep.
    void get_shared_names(std::vector<std::string>& names) {
        get(names);
        for (const std::string& name : names)
            if (name.size() > max_shared_name) throw ProtocolError("shared property name too long");
    }

    void named_values(std::size_t names) {
        if (elements() != names) throw ProtocolError("member's values do not match the reply's names");
    }

    // n is compared with what is left rather than added to pos_, so a huge n cannot overflow the
    // check.
    void need(std::size_t n, const char* what) const {
        if (n > in_.size() - pos_)
            throw ProtocolError(std::string("message ends inside ") + what);
    }

    // Decoded in place: a row of values costs no allocation beyond the texts that need one.
    void get_value(Value& v) {
        // Writes into v's existing storage, so a reused Value keeps its string buffer. integer is
        // reset, so kinds that do not set it leave it 0.
        std::uint8_t kind = u8();
        v.integer = 0;
        switch (kind) {
        case 0:
            v.kind = ValueKind::Empty;
            v.bytes.clear();
            return;
        case 1:
            v.kind = ValueKind::Text;
            bytes_into(v.bytes);
            return;
        case 2:
            v.kind = ValueKind::Number;
            bytes_into(v.bytes);
            if (!is_canonical_number(v.bytes)) throw ProtocolError("not a canonical number: \"" + v.bytes + "\"");
            return;
        case 3: {
            bool b = false;
            get(b);
            // These kinds assign a whole new value to v.
            v = Value::boolean(b);
            return;
        }
        case 4: v = Value::date(static_cast<std::int32_t>(u32())); return;
        case 5: v = Value::handle(u32()); return;
        }
        throw ProtocolError("unknown value kind " + std::to_string(kind));
    }

    // The bytes being read and the offset of the next unread one.
    std::string_view in_;
    std::size_t pos_ = 0;
};

// Position i holds the type byte of Message's alternative i. The static_assert checks only the
// count, so the order must be kept in step with Message by hand.
constexpr std::array message_types{
    MessageType::Hello, MessageType::Xecute, MessageType::OpenId, MessageType::New,
    MessageType::PropertyGet, MessageType::PropertySet, MessageType::Save, MessageType::Close,
    MessageType::DeleteId, MessageType::LogicalToOdbc, MessageType::ClassObject,
    MessageType::InstanceCall, MessageType::ClassCall, MessageType::CloseMany, MessageType::ResultSetOpen,
    MessageType::ResultSetExecute, MessageType::ResultSetNext, MessageType::ResultSetGetData,
    MessageType::ResultSetStream, MessageType::RelationshipNext, MessageType::RelationshipGetAt,
    MessageType::RelationshipInsert, MessageType::Welcome, MessageType::Error, MessageType::Done,
    MessageType::ValueReply, MessageType::ObjectReply, MessageType::HandleReply,
    MessageType::CallReply, MessageType::Rows, MessageType::Keys, MessageType::Members};
static_assert(message_types.size() == std::variant_size_v<Message>);

// Parallel to message_types: the same position gives the same message's name.
constexpr const char* message_names[] = {
    "Hello", "Xecute", "OpenId", "New", "PropertyGet", "PropertySet", "Save", "Close",
    "DeleteId", "LogicalToOdbc", "ClassObject", "InstanceCall", "ClassCall", "CloseMany", "ResultSetOpen",
    "ResultSetExecute", "ResultSetNext", "ResultSetGetData", "ResultSetStream", "RelationshipNext",
    "RelationshipGetAt", "RelationshipInsert", "Welcome", "Error", "Done", "ValueReply",
    "ObjectReply", "HandleReply", "CallReply", "Rows", "Keys", "Members"};
static_assert(std::size(message_names) == message_types.size());

// Recursion unrolls one comparison per alternative. The matching one is default-constructed and
// read through get. An index past the last alternative reaches the throwing branch.
template <std::size_t I = 0>
Message decode_alternative(std::size_t index, Reader& r) {
    if constexpr (I < std::variant_size_v<Message>) {
        if (index == I) {
            std::variant_alternative_t<I, Message> m;
            r.get(m);
            return m;
        }
        return decode_alternative<I + 1>(index, r);
    } else {
        throw ProtocolError("unknown message type");
    }
}

// Maps a type byte to its alternative index by linear search. A byte absent from the table is
// reported in hex, so a byte of 10 is shown as 0x0a.
std::size_t index_of(std::uint8_t type) {
    for (std::size_t i = 0; i < message_types.size(); ++i)
        if (static_cast<std::uint8_t>(message_types[i]) == type) return i;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", type);
    throw ProtocolError(std::string("unknown message type ") + hex);
}

// Big-endian over the whole header: the bytes 00 00 01 2C give 300.
std::uint32_t read_length(std::string_view header) {
    std::uint32_t n = 0;
    for (char c : header) n = (n << 8) | static_cast<std::uint8_t>(c);
    return n;
}

// The payload is the type byte followed by the message's fields.
void append_payload(std::string& out, const Message& m) {
    Writer w(out);
    w.u8(static_cast<std::uint8_t>(type_of(m)));
    std::visit([&](const auto& msg) { w.put(msg); }, m);
}

}  // namespace

// Accepts an optional minus sign, then digits without a leading zero, then an optional fraction
// that ends in a nonzero digit. For example, "12" and "-3.25" pass, while "", "-", "007", "1.",
// "1.50" and "1e5" fail.
bool is_canonical_number(std::string_view s) {
    // One pass: every Number value sent or received asks this.
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (n > 0 && s[0] == '-') ++i;
    if (i == n) return false;
    if (s[i] == '0') return n == 1;  // "0" alone; "01", "0.5", "-0" are not canonical
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == n) return true;
    if (s[i] != '.' || i + 1 == n) return false;
    for (++i; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    // A fractional part must not end in 0, so "2.50" is refused and "2.5" is accepted.
    return s[n - 1] != '0';
}

// The only canonical check between a caller's string and a Number Value; a bad string throws.
Value Value::number(std::string s) {
    if (!is_canonical_number(s)) throw ProtocolError("not a canonical number: \"" + s + "\"");
    return {ValueKind::Number, std::move(s), 0};
}

// This relies on message_types being in Message's alternative order.
MessageType type_of(const Message& m) { return message_types[m.index()]; }

// For example, a type byte of 0x7f counts as a request, while 0x80 does not.
bool is_request(MessageType t) { return static_cast<std::uint8_t>(t) < 0x80; }

// An unlisted type gives "unknown" rather than throwing.
const char* name_of(MessageType t) {
    for (std::size_t i = 0; i < message_types.size(); ++i)
        if (message_types[i] == t) return message_names[i];
    return "unknown";
}

std::string encode(const Message& m) {
    std::string out;
    append_payload(out, m);
    return out;
}

// Streams the same layout as put_members without building ObjectStates: the names header and
// member count go out here, then each member() followed by its values, then finish(). names is a
// non-owning span and is kept in shared_, so the strings it views must outlive this writer.
MembersWriter::MembersWriter(std::string& out, std::span<const std::string_view> names, std::uint32_t members)
    : out_(out), shared_(names), announced_(members) {
    // Names are shared only when each one fits in 255 bytes; otherwise the header announces zero
    // names and every member is written unnamed.
    share_ = std::all_of(names.begin(), names.end(), [](std::string_view n) { return n.size() <= max_shared_name; });
    Writer w(out_);
    w.u32(share_ ? static_cast<std::uint32_t>(names.size()) : 0);
    if (share_)
        for (std::string_view n : names) w.bytes(n);
    w.u32(members);
}

void MembersWriter::close_member() {
    // The member before this one must have received exactly as many values as it has names.
    if (open_ && at_ != names_.size()) throw std::logic_error("a member's values do not match its names");
    open_ = false;
}

void MembersWriter::nothing() {
    close_member();
    // The comparison uses the count before the increment. With 2 announced, the third member
    // throws.
    if (written_++ == announced_) throw std::logic_error("more members than announced");
    Writer(out_).u8(0);
}

void MembersWriter::member(Handle handle, std::string_view class_name, std::string_view id,
                           std::span<const std::string_view> names) {
    close_member();
    if (written_++ == announced_) throw std::logic_error("more members than announced");
    names_ = names;
    // When the same array as the shared names is passed again, the sizes alone decide, and no
    // strings are compared.
    named_ = share_ && (names.data() == shared_.data() ? names.size() == shared_.size()
                                                       : std::equal(names.begin(), names.end(), shared_.begin(), shared_.end()));
    Writer w(out_);
    w.u8(1);
    w.u32(handle);
    w.bytes(class_name);
    w.bytes(id);
    w.u8(named_ ? 1 : 0);
    // The count is written for both kinds of member. For an unnamed member it is the property
    // vector's count; for a named one the reader checks it against the shared names.
    w.u32(static_cast<std::uint32_t>(names_.size()));
    at_ = 0;
    open_ = true;
}

void MembersWriter::next_value(ValueKind kind) {
    // For an unnamed member, name_next writes the property's name before the kind byte, which is
    // the layout of a Property.
    name_next();
    Writer(out_).u8(static_cast<std::uint8_t>(kind));
}

void MembersWriter::name_next() {
    // A value past the member's last name, or a value outside any member, is refused.
    if (!open_ || at_ == names_.size()) throw std::logic_error("a value beyond the member's names");
    if (!named_) Writer(out_).bytes(names_[at_]);
    ++at_;
}

void MembersWriter::text(std::string_view bytes) { next_bytes(ValueKind::Text, bytes); }

// A non-canonical text writes nothing and returns false.
bool MembersWriter::number_if_canonical(std::string_view text) {
    if (!is_canonical_number(text)) return false;
    next_bytes(ValueKind::Number, text);
    return true;
}

// The kind and the length go in with one append: a member's values are many and short.
void MembersWriter::next_bytes(ValueKind kind, std::string_view bytes) {
    // The length is checked before name_next, so an oversized value leaves neither a name nor a
    // count behind.
    if (bytes.size() > UINT32_MAX) throw ProtocolError("byte string too long");
    name_next();
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // For example, 300 bytes give the length bytes 00 00 01 2C after the kind byte.
    const char head[5] = {static_cast<char>(kind), static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 8), static_cast<char>(n)};
    out_.append(head, sizeof head).append(bytes);
}

void MembersWriter::number(std::string_view canonical) {
    if (!number_if_canonical(canonical))
        throw ProtocolError("not a canonical number: \"" + std::string(canonical) + "\"");
}

void MembersWriter::boolean(bool b) {
    next_value(ValueKind::Boolean);
    Writer(out_).u8(b ? 1 : 0);
}

void MembersWriter::date(std::int32_t day_count) {
    next_value(ValueKind::Date);
    Writer(out_).u32(static_cast<std::uint32_t>(day_count));
}

// Closes the last member and requires exactly the announced number of members.
void MembersWriter::finish() {
    close_member();
    if (written_ != announced_) throw std::logic_error("fewer members than announced");
}

// A payload of another type returns false and is not touched; an empty one passes this test and
// then fails on the type byte. swap moves the payload into the batch and hands the batch's
// previous buffer back to the caller. Row r's values are values[starts[r]] up to
// values[starts[r+1]], so rows of 2 and 3 values give starts 0, 2, 5.
bool decode_rows(std::string& payload, RowBatch& batch) {
    if (!payload.empty() && static_cast<std::uint8_t>(payload[0]) != static_cast<std::uint8_t>(MessageType::Rows))
        return false;
    batch.payload.swap(payload);
    Reader r(batch.payload);
    // This skips the type byte that the check above has already looked at.
    r.u8();
    r.get(batch.columns);
    batch.starts.clear();
    batch.values.clear();
    const std::uint32_t rows = r.elements();
    // The counts are checked against the bytes left, so the room is bounded by the frame.
    batch.starts.reserve(std::size_t{rows} + 1);
    for (std::uint32_t row = 0; row < rows; ++row) {
        batch.starts.push_back(static_cast<std::uint32_t>(batch.values.size()));
        const std::uint32_t n = r.elements();
        // Rows of a result set are alike: the first one's width tells the room for all.
        if (row == 0) batch.values.reserve(std::min<std::size_t>(std::size_t{rows} * n, batch.payload.size()));
        r.slots(n, batch.values);
    }
    batch.starts.push_back(static_cast<std::uint32_t>(batch.values.size()));
    r.get(batch.end);
    if (!r.at_end()) throw ProtocolError("trailing bytes after Rows");
    return true;
}

// A payload of another type returns false and stays with the caller; otherwise it moves into the
// batch, whose values point into it.
bool decode_members(std::string& payload, MemberBatch& batch) {
    if (!payload.empty() && static_cast<std::uint8_t>(payload[0]) != static_cast<std::uint8_t>(MessageType::Members))
        return false;
    batch.payload.swap(payload);
    Reader r(batch.payload);
    r.u8();
    r.get_members(batch);
    if (!r.at_end()) throw ProtocolError("trailing bytes after Members");
    return true;
}

// Writes the count and then the tagged values, the same bytes a vector<Value> field encodes to.
void append_row(std::string& out, const std::vector<Value>& row) { Writer(out).put(row); }

// Counts the bytes append_row would write: 4 for the count plus each value's share. For example,
// Text "ab" and a Boolean give 4 + 7 + 2 = 13.
std::size_t row_size(const std::vector<Value>& row) {
    std::size_t n = 4;
    for (const Value& v : row) {
        switch (v.kind) {
        case ValueKind::Empty: n += 1; break;
        case ValueKind::Text:
        case ValueKind::Number: n += 5 + v.bytes.size(); break;
        case ValueKind::Boolean: n += 2; break;
        case ValueKind::Date:
        case ValueKind::Handle: n += 5; break;
        }
    }
    return n;
}

// The inverse of append_row; bytes left after the row throw.
std::vector<Value> decode_row(std::string_view bytes) {
    Reader r(bytes);
    std::vector<Value> row;
    r.get(row);
    if (!r.at_end()) throw ProtocolError("trailing bytes after a row");
    return row;
}

void append_count(std::string& out, std::uint32_t count) { Writer(out).u32(count); }

// Grows out_'s size, not just its capacity, to at least double plus 256. The bytes past used_ are
// room ahead, so when the size is 0 and 10 bytes are needed, it grows to 256.
void RowWriter::grow(std::size_t n) { out_.resize(std::max(used_ + n, 2 * out_.size() + 256)); }

void RowWriter::send_every(std::size_t rows, std::size_t bytes, Send send) {
    // A row threshold of 0 is raised to 1. Rows and bytes already written count as sent, so only
    // later rows reach send.
    send_rows_ = std::max<std::size_t>(rows, 1);
    send_bytes_ = bytes;
    send_ = std::move(send);
    sent_rows_ = rows_;
    sent_at_ = used_;
}

void RowWriter::pass_on() {
    // Hands over the bytes and rows since the last send. The view points into out_, so it stays
    // valid only until out_ is next resized.
    send_(std::string_view(out_.data() + sent_at_, used_ - sent_at_), static_cast<std::uint32_t>(rows_ - sent_rows_));
    sent_rows_ = rows_;
    sent_at_ = used_;
}

// Closes the previous row before the send check, so only whole rows go out. With a threshold of
// 100 rows, the first 100 are sent when the 101st row begins.
void RowWriter::row() {
    end_row();
    if (send_ && rows_ > sent_rows_ && (rows_ - sent_rows_ >= send_rows_ || used_ - sent_at_ >= send_bytes_))
        pass_on();
    starts_.push_back(used_);
    row_at_ = used_;
    // This placeholder for the value count is filled in by end_row once the row is complete.
    std::memset(room(4), 0, 4);
    used_ += 4;
    in_row_ = 0;
    open_ = true;
    ++rows_;
}

void RowWriter::add(ValueKind kind) {
    count_value();
    *room(1) = static_cast<char>(kind);
    ++used_;
}

void RowWriter::add_bytes(ValueKind kind, std::string_view bytes) {
    if (bytes.size() > UINT32_MAX) throw ProtocolError("byte string too long");
    count_value();
    const auto n = static_cast<std::uint32_t>(bytes.size());
    char* const p = room(5 + std::size_t{n});
    p[0] = static_cast<char>(kind);
    p[1] = static_cast<char>(n >> 24);
    p[2] = static_cast<char>(n >> 16);
    p[3] = static_cast<char>(n >> 8);
    p[4] = static_cast<char>(n);
    // Most values are short: their bytes are moved by fixed-size copies that may overlap, so no
    // copy of a variable length is called.
    const char* src = bytes.data();
    char* dst = p + 5;
    // Two overlapping fixed copies cover the string. For n = 11 they copy bytes 0 to 7 and 3 to
    // 10; for n = 5, bytes 0 to 3 and 1 to 4.
    if (n >= 8 && n <= 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n > 0 && n < 4) {
        // Three single bytes cover lengths 1 to 3. For n = 2 they write indexes 0, 1 and 1.
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    } else if (n != 0) {
        // Only lengths above 16 reach the variable-length copy.
        std::memcpy(dst, src, n);
    }
    used_ += 5 + std::size_t{n};
}

void RowWriter::count_value() {
    // A value written before any row() has no count to be part of.
    if (!open_) throw std::logic_error("a row value before the row");
    ++in_row_;
}

bool RowWriter::number_if_canonical(std::string_view text) {
    if (!is_canonical_number(text)) return false;
    add_bytes(ValueKind::Number, text);
    return true;
}

void RowWriter::number(std::string_view canonical) {
    if (!number_if_canonical(canonical))
        throw ProtocolError("not a canonical number: \"" + std::string(canonical) + "\"");
}

void RowWriter::boolean(bool b) {
    add(ValueKind::Boolean);
    *room(1) = b ? 1 : 0;
    ++used_;
}

void RowWriter::date(std::int32_t day_count) {
    add(ValueKind::Date);
    u32(static_cast<std::uint32_t>(day_count));
}

void RowWriter::u32(std::uint32_t n) {
    char* const p = room(4);
    // Most significant byte first, as Writer::u32 writes it.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(n >> (24 - 8 * i));
    used_ += 4;
}

// Written in the room ahead as the typed writes do: cutting the string back to what is written
// would have the next row's room zero-fill the whole result again.
void RowWriter::value(const Value& v) {
    switch (v.kind) {
    case ValueKind::Empty: add(ValueKind::Empty); break;
    case ValueKind::Text:
    case ValueKind::Number: add_bytes(v.kind, v.bytes); break;
    case ValueKind::Boolean: boolean(v.integer != 0); break;
    case ValueKind::Date: date(static_cast<std::int32_t>(v.integer)); break;
    case ValueKind::Handle:
        add(ValueKind::Handle);
        u32(static_cast<std::uint32_t>(v.integer));
        break;
    }
}

void RowWriter::end_row() {
    if (!open_) return;
    // Patches the row's placeholder with its value count, big-endian.
    for (int i = 0; i < 4; ++i) out_[row_at_ + static_cast<std::size_t>(i)] = static_cast<char>(in_row_ >> (24 - 8 * i));
    open_ = false;
}

// Trims the room ahead and adds the end marker to starts_.
void RowWriter::finish() {
    end_row();
    out_.resize(used_);
    starts_.push_back(used_);
}

// The type byte selects the alternative, its fields are read, and any bytes left over are refused.
Message decode(std::string_view payload) {
    Reader r(payload);
    std::size_t index = index_of(r.u8());
    Message m = decode_alternative(index, r);
    if (!r.at_end())
        throw ProtocolError(std::string("trailing bytes after ") + message_names[index]);
    return m;
}

std::string frame(const Message& m, std::size_t max_payload) {
    std::string out;
    frame_into(out, m, max_payload);
    return out;
}

void frame_into(std::string& out, const Message& m, std::size_t max_payload) {
    // The payload is written after room for the header, which is filled in once its size is known.
    out.assign(frame_header_size, '\0');
    append_payload(out, m);
    const std::size_t size = out.size() - frame_header_size;
    // The limit is checked only after encoding, so an oversized message is still built in full
    // before it throws.
    if (size > max_payload)
        throw ProtocolError("message of " + std::to_string(size) + " bytes exceeds the frame limit");
    // Writes the payload size big-endian into the header. With a 4-byte header, 300 becomes 00 00
    // 01 2C.
    for (std::size_t i = 0; i < frame_header_size; ++i)
        out[i] = static_cast<char>(static_cast<std::uint32_t>(size) >> (8 * (frame_header_size - 1 - i)));
}

// buf_ holds received bytes, and pos_ marks the start of the first frame not yet taken by next().
void FrameDecoder::feed(std::string_view bytes) {
    // Drop consumed bytes before growing, so a long session does not keep its history.
    if (pos_ > 0 && pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
    } else if (pos_ > 65536) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(bytes);
    // A zero or oversized length is refused as soon as its header arrives, before its body is
    // buffered.
    check_header();
    // Room for the whole frame at once: growing by doubling would hold up to twice its size.
    if (buffered() >= frame_header_size) {
        // For example, at pos_ 0, a 4-byte header and a length of 1000, the buffer is reserved to
        // 1004 bytes.
        const std::size_t whole =
            pos_ + frame_header_size + read_length(std::string_view(buf_).substr(pos_, frame_header_size));
        if (whole > buf_.capacity()) buf_.reserve(whole);
    }
}

// A new limit is applied at once to any header already buffered.
void FrameDecoder::set_max_payload(std::size_t max_payload) {
    max_ = max_payload;
    check_header();
}

void FrameDecoder::check_header() const {
    if (buffered() < frame_header_size) return;
    std::uint32_t n = read_length(std::string_view(buf_).substr(pos_, frame_header_size));
    // A payload always begins with a type byte, so a length of zero is refused.
    if (n == 0) throw ProtocolError("empty frame");
    if (n > max_)
        throw ProtocolError("frame of " + std::to_string(n) + " bytes exceeds the limit of " +
                            std::to_string(max_));
}

// Returns nothing until the whole frame is buffered, and the payload is copied out of buf_.
std::optional<std::string> FrameDecoder::next() {
    if (buffered() < frame_header_size) return std::nullopt;
    check_header();
    std::uint32_t n = read_length(std::string_view(buf_).substr(pos_, frame_header_size));
    if (buffered() < frame_header_size + n) return std::nullopt;
    std::string payload = buf_.substr(pos_ + frame_header_size, n);
    // The consumed bytes stay in buf_ until a later feed clears or erases them.
    pos_ += frame_header_size + n;
    return payload;
}

// Any bytes not taken by next(), whether a partial frame or not, make closing an error.
void FrameDecoder::finish() const {
    if (buffered() > 0)
        throw ProtocolError("connection closed inside a frame (" + std::to_string(buffered()) +
                            " bytes of it received)");
}

}  // namespace orbisk::wire

#pragma once
// The objects of one server session: open objects (one per class and id), class objects,
// result sets and list handles, and the object requests of docs/wire.md served on them.
// Everything dies with the session; nothing unsaved is ever stored.

#include "CallContext.h"
#include "Class.h"
#include "Object.h"

#include "server/mumps/Ast.h"
#include "wire/Protocol.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace orbisk::mumps { class Session; }

namespace orbisk::objects {

// What one session may hold open at once: a peer that opens without closing is stopped here,
// far above what the programs hold.
inline constexpr std::size_t max_session_handles = 10000;  // objects, class objects, result sets
inline constexpr std::size_t max_session_lists = 1000;     // list handles
// The bytes the rows of a session's result sets and its lists may hold together; a search of
// 100,000 documents takes about a fifth of it.
inline constexpr std::size_t max_session_row_bytes = std::size_t(64) << 20;

struct ResultSetState {
    const ClassDef* class_def;
    const QueryDef* query;
    // The rows made at execute, each encoded as it travels (wire::append_row), one after
    // another: a batch is a slice of these bytes. starts holds where each row begins, and the end.
    std::string rows;
    std::vector<std::size_t> starts;
    std::size_t sent = 0;
    std::vector<std::uint32_t> lists;  // freed at close

    std::size_t row_count() const { return starts.empty() ? 0 : starts.size() - 1; }
};

// Checks a session applies around every request (the login binding). Each may be unset; the
// first two raise (mumps::MError, ObjectError) to refuse.
struct RequestGate {
    // Before the request is served, outside its transaction.
    std::function<void(const wire::Message& request, const class ObjectSession& objects)> check_request;
    // Before a line of a program session runs; shape is its shape's name ("S1", "O8" ...).
    std::function<void(std::string_view shape, const mumps::Line& line)> check_line;
    // On every reply, Error included, once the request's transaction has ended.
    std::function<void(wire::Message& reply)> finish_reply;
    // The company the session's login binds it to; nullopt while nothing binds it (before the
    // login, administrator sessions). Every object, method and query that a class declares a
    // company for is held to it (docs/classes.md).
    std::function<std::optional<std::string>()> company;
    // Whether the bound user is an expert of that company (the delete rules).
    std::function<bool()> expert;
    // Whether an object of this class travels with every property empty (the login record
    // before the login). Asked for each object any reply carries, while the reply is made.
    std::function<bool(const ClassDef&)> hides;
};

class ObjectSession {
public:
    // program_session: the session runs only the programs' lines (ProgramLines.h).
    ObjectSession(const ClassRegistry& classes, mumps::Session& m, bool program_session);
    ~ObjectSession();
    ObjectSession(const ObjectSession&) = delete;
    ObjectSession& operator=(const ObjectSession&) = delete;

    // Serves Xecute and every object, result-set and relationship request in one transaction
    // (committed when it succeeds) and answers its reply or an Error. nullopt for a request
    // that is not one of these (Hello).
    std::optional<wire::Message> handle(const wire::Message& request);

    // Runs one line in the caller's transaction and answers P0: P0 is killed first; a program
    // session runs only the programs' lines.
    std::string xecute(std::string_view line);
    // Whether the line may change globals (mumps::may_write); a line this session would refuse
    // counts as writing, and is refused when it runs. The parsed line is kept for that run.
    bool line_may_write(std::string_view line);

    bool program_session() const { return program_; }
    void set_gate(RequestGate gate) { gate_ = std::move(gate); }
    // Sends a reply ahead of the one a request returns: the parts of a streamed result set.
    // Without it, result sets are not streamed.
    void set_sender(std::function<void(const wire::Message&)> send) { send_ahead_ = std::move(send); }

    // The class of an object, class object or result set of this session; null for none.
    const ClassDef* class_of(wire::Handle handle) const;
    // The query of a result set; null for any other handle.
    const QueryDef* query_of(wire::Handle handle) const;
    mumps::Session& m() { return m_; }
    const ClassRegistry& classes() const { return classes_; }

    // For methods (through CallContext).
    Object* open(const ClassDef& definition, std::string_view id);
    Object& object(wire::Handle handle);
    std::uint32_t new_list(std::vector<std::string> rows);
    const std::vector<std::string>* list(std::uint32_t number) const;
    void free_list(std::uint32_t number);
    // What a class's method keeps for a later call of this session (CallContext::kept); a request
    // that fails drops it, as its transaction is rolled back.
    std::any& kept() { return kept_; }

    // Handles open now (objects, class objects, result sets), for tests.
    std::size_t open_handles() const { return handles_.size(); }
    std::size_t open_lists() const { return lists_.size(); }
    // What the rows of its result sets and its lists hold now (max_session_row_bytes).
    std::size_t row_bytes() const { return row_bytes_; }

private:
    struct ClassHandle {
        const ClassDef* class_def;
    };
    using Entry = std::variant<std::shared_ptr<Object>, ClassHandle, ResultSetState>;

    wire::Message serve(const wire::Xecute& r);
    wire::Message serve(const wire::OpenId& r);
    wire::Message serve(const wire::New& r);
    wire::Message serve(const wire::PropertyGet& r);
    wire::Message serve(const wire::PropertySet& r);
    wire::Message serve(const wire::Save& r);
    wire::Message serve(const wire::Close& r);
    wire::Message serve(const wire::CloseMany& r);
    wire::Message serve(const wire::DeleteId& r);
    wire::Message serve(const wire::LogicalToOdbc& r);
    wire::Message serve(const wire::ClassObject& r);
    wire::Message serve(const wire::InstanceCall& r);
    wire::Message serve(const wire::ClassCall& r);
    wire::Message serve(const wire::ResultSetOpen& r);
    wire::Message serve(const wire::ResultSetExecute& r);
    wire::Message serve(const wire::ResultSetNext& r);
    wire::Message serve(const wire::ResultSetGetData& r);
    wire::Message serve(const wire::ResultSetStream& r);
    wire::Message serve(const wire::RelationshipNext& r);
    wire::Message serve(const wire::RelationshipGetAt& r);
    wire::Message serve(const wire::RelationshipInsert& r);

    wire::Handle add_handle(Entry entry);
    std::shared_ptr<Object> shared(wire::Handle handle);
    ResultSetState& result_set(wire::Handle handle);
    void forget(const Object& object);
    // Frees an object, class object or result set handle (Close).
    void close(std::map<wire::Handle, Entry>::iterator it);
    void remember(const std::shared_ptr<Object>& object);

    std::shared_ptr<Object> load(const ClassDef& definition, const std::string& id);
    // before: filled with what was stored of the object, for a class that has an after_save.
    void store_object(Object& object, std::optional<Object>& before);
    void apply(const std::vector<wire::PendingWrites>& pending);
    wire::CallReply call(Object* self, const ClassDef& definition, const MethodDef& method,
                         const std::vector<wire::Argument>& arguments);
    wire::Rows batch(ResultSetState& rs, std::uint32_t wanted);
    // Runs the query of rs with these arguments; its rows replace those of the last execute
    // only when it succeeds. prepare sees the writer before the first row.
    void run_query(ResultSetState& rs, const std::vector<wire::Value>& arguments,
                   const std::function<void(wire::RowWriter&)>& prepare);

    // The login's company: whether an object of the class lies outside it (always false while
    // nothing binds the session).
    bool foreign(const ClassDef& c, std::string_view id);
    bool foreign_company(std::string_view company) const;
    // The arguments the method declares as a company or an id, changed when they name another
    // company (to "" and unknown_id); answers the ones changed with the values they had.
    std::vector<std::pair<std::size_t, wire::Value>> hide_foreign(const ClassDef& c, const MethodDef& method,
                                                                  Arguments& args);
    void check_delete_rule(const ClassDef& c);
    // Raises <PROTECT> when the company (of owner_property) is not the login's.
    void check_owner(const ClassDef& c, std::string_view company);
    void check_id_properties(const Object& o);

    // Relationship members.
    std::pair<Object&, const RelationshipDef&> parent_of(wire::Handle parent, std::string_view name);
    std::vector<std::string> keys(Object& parent, const RelationshipDef& relationship);
    // Stored members read at once (read_stored_members), in their keys' collation order, taken
    // out by key: a walk asks them in that order, so each is found where the one before was.
    struct ReadMembers {
        std::vector<std::pair<std::string, Object>> members;
        std::size_t next = 0;
        // nullopt: no such member is stored.
        std::optional<Object> take(const std::string& key);
    };
    // read: the stored members of the keys asked for, when already read; a member not open yet
    // is taken from there, its company already found to be the login's.
    Object* member(Object& parent, const ClassDef& member_class, const std::string& key, ReadMembers* read = nullptr);
    // As open(), the object read beforehand when `read` is not null (nullopt: not stored).
    // company_checked: the caller found the object's company to be the login's.
    Object* open_read(const ClassDef& definition, std::string_view id, std::optional<Object>* read,
                      bool company_checked = false);
    // A stored object newly opened: it gets its handle and joins the (class, id) index.
    Object* adopt(std::shared_ptr<Object> loaded);
    std::vector<Object*> members_to_store(Object& parent);
    void after_save(const std::vector<Object*>& stored, const std::vector<std::optional<Object>>& before);
    // An object as a reply carries it; hidden: as the gate hides it.
    wire::ObjectState state_of(const Object& o) const;
    bool hidden(const Object& o) const;
    void refuse_if_foreign(Object& o);

    const ClassRegistry& classes_;
    mumps::Session& m_;
    bool program_;
    RequestGate gate_;
    std::function<void(const wire::Message&)> send_ahead_;
    wire::Handle next_handle_ = 1;
    std::map<wire::Handle, Entry> handles_;
    // The open stored objects by (class, id): found by a hash, as a walk opens hundreds at once.
    struct OpenKeyHash {
        std::size_t operator()(const std::pair<const ClassDef*, std::string>& k) const {
            return std::hash<std::string_view>{}(k.second) ^ (std::hash<const void*>{}(k.first) * 31);
        }
    };
    std::unordered_map<std::pair<const ClassDef*, std::string>, wire::Handle, OpenKeyHash> open_;
    // A line parsed and checked, with the transaction it needs. A session sends the same few
    // lines again and again: the last ones parsed are kept by their text (a few, short ones).
    struct PreparedLine {
        const char* shape = nullptr;  // a program session's line shape
        mumps::Line line;
        bool may_write = true;
    };
    std::shared_ptr<const PreparedLine> prepare(std::string_view line);
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::shared_ptr<const PreparedLine>, TextHash, std::equal_to<>> prepared_lines_;
    std::uint32_t next_list_ = 1;
    std::map<std::uint32_t, std::vector<std::string>> lists_;
    std::size_t row_bytes_ = 0;
    std::any kept_;
    // Raises the limit error when held bytes would hold more than the budget.
    void check_row_budget(std::size_t held) const;
};

}  // namespace orbisk::objects

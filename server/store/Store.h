#pragma once
// M globals kept in one SQLite file per namespace.
//
// A global node is addressed by its name (without the caret) and a list of
// subscripts. Subscripts and values are byte strings; a subscript that is a
// canonical M number ("10", "-1.5", ".25") is that number and collates as one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbisk::store {

using Subscripts = std::vector<std::string>;

// A direct child of a node: its last subscript, and its value (none when it has only descendants).
struct Child {
    std::string subscript;
    std::optional<std::string> value;

    bool operator==(const Child&) const = default;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One session's connection to a namespace file. Not thread-safe: one per session.
class Connection {
public:
    // Who may open the file while this connection is open.
    enum class Users {
        any_process,
        // Only connections of this process (the server, which holds its folder's lock for its
        // life): the file is locked against other processes once, and transactions coordinate
        // in memory instead of through locks on the -shm file, which is not made.
        this_process,
    };
    // Creates the file and its schema when missing. WAL, synchronous=FULL, busy time-out.
    static std::unique_ptr<Connection> open(const std::filesystem::path& file, Users users = Users::any_process);
    virtual ~Connection() = default;

    virtual std::optional<std::string> get(std::string_view global, const Subscripts& subs) = 0;
    virtual void set(std::string_view global, const Subscripts& subs, std::string_view value) = 0;
    // Kills the node and its whole subtree; an empty subscript list kills the global.
    virtual void kill(std::string_view global, const Subscripts& subs) = 0;
    // $DATA: 0 none, 1 value only, 10 descendants only, 11 both.
    virtual int data(std::string_view global, const Subscripts& subs) = 0;
    // $ORDER on the last subscript of subs (which must not be empty): the next (direction 1)
    // or previous (-1) sibling subscript that has a value or descendants; "" when there is none.
    // An empty last subscript starts before the first / after the last sibling.
    virtual std::string order(std::string_view global, const Subscripts& subs, int direction) = 0;
    // $ORDER(^NAME) over global names: the next / previous global that holds data.
    virtual std::string order_global(std::string_view global, int direction) = 0;
    // The children of a node in M collation with their values: what a walk with $ORDER and a
    // get for each child gives, read by one range scan and seen in one snapshot. An empty
    // subscript list names the global itself.
    std::vector<Child> children(std::string_view global, const Subscripts& parent);
    // The same children handed to visit one by one, for a reader that makes its own rows of
    // them: no list is built. visit gets the subscript and the value (none when the child has
    // only descendants), both valid only during the call, and answers false to stop. visit may
    // read, but must neither write nor list children: the listing holds its statement.
    using VisitChild = std::function<bool(std::string_view subscript, std::optional<std::string_view> value)>;
    virtual void each_child(std::string_view global, const Subscripts& parent, const VisitChild& visit) = 0;
    // Every node with a value in the subtree of parent, the parent's own first, in M collation:
    // one range scan, seen in one snapshot, with nothing copied. visit gets the node's
    // subscripts below parent ({} for the parent) and its value, both valid only during the
    // call, and answers false to stop. Non-empty first / last bound the parent's children
    // whose subtrees are read (both included; the parent's own value is then left out).
    // visit must neither write nor scan: the scan holds the statement.
    using Visit = std::function<bool(const Subscripts& below, std::string_view value)>;
    virtual void scan(std::string_view global, const Subscripts& parent, std::string_view first,
                      std::string_view last, const Visit& visit) = 0;
    // As scan, for readers that need no subscript: visit gets how deep below parent the node
    // lies (0 for the parent's own value) and its value, and no subscript is decoded.
    using VisitValue = std::function<bool(std::size_t depth, std::string_view value)>;
    virtual void scan_values(std::string_view global, const Subscripts& parent, const VisitValue& visit) = 0;
    // As scan, for readers that tell nodes apart by their keys: visit gets the bytes of the node's
    // key below parent (its encoded subscripts, which key::decode_subscript reads; "" for the
    // parent) and its value, and no subscript is decoded.
    using VisitKey = std::function<bool(std::string_view below, std::string_view value)>;
    virtual void scan_keys(std::string_view global, const Subscripts& parent, std::string_view first,
                           std::string_view last, const VisitKey& visit) = 0;
    // The same in reverse M collation: the last node first, the parent's own value last.
    virtual void scan_back(std::string_view global, const Subscripts& parent, std::string_view first,
                           std::string_view last, const Visit& visit) = 0;

    // One transaction per client call. Write transactions begin with BEGIN IMMEDIATE and wait
    // for other writers rather than failing. Calls outside a transaction run in one of their own.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // The namespace file; empty for a store that has none. Server output (the print spool) goes
    // into the data folder beside it.
    virtual std::filesystem::path file() const { return {}; }
    virtual bool in_transaction() const = 0;
    // Marks what this connection sees stored: a mark differs from an earlier one when this
    // connection has written since (even what it rolled back) or another one has committed.
    // Equal marks: nothing stored changed between them.
    virtual std::pair<std::int64_t, std::int64_t> change_mark() = 0;
};

// Commits on commit(), rolls back when left without it (an exception, an early return).
class Transaction {
public:
    Transaction(Connection& c, bool write) : c_(c) { c_.begin(write); }
    ~Transaction() { if (!done_) try { c_.rollback(); } catch (...) {} }
    void commit() { c_.commit(); done_ = true; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
private:
    Connection& c_;
    bool done_ = false;
};

// M collation of two subscripts: "" first, canonical numbers in numeric order, then strings
// in byte order. Negative, zero or positive like strcmp.
int collate(std::string_view a, std::string_view b);
bool is_canonical_number(std::string_view s);

}  // namespace orbisk::store

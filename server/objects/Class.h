#pragma once
// A server class: its properties and where they are stored in globals, its methods, queries
// and relationships. Each class is plain data built by one function in server/classes/ and
// listed in that folder's registry; docs/classes.md shows how to add one.

#include "server/store/Store.h"
#include "wire/Protocol.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::objects {

class CallContext;
class Object;

// How a stored M string travels on the wire. The empty string is the Empty value in every type.
enum class Type {
    Text,     // the bytes as stored
    Number,   // canonical M number text
    Boolean,  // stored "1"/"0"
    Date,     // stored as the day count
};

// Where a property lives, relative to the object's node.
struct Field {
    store::Subscripts below;  // further subscripts under the object's node; {} is the node itself
    int piece = 0;            // 0: the whole value; n: the n-th piece at the class's delimiter
};

// The properties stored in one node of an object, so that a read splits the node once.
struct StoredNode {
    store::Subscripts below;                          // as Field::below
    std::vector<std::pair<int, std::size_t>> pieces;  // (piece, property index) by piece; piece 0: whole
};

struct PropertyDef {
    std::string name;
    Type type = Type::Text;
    Field field;
    // <Property>LogicalToODBC: the display text of a stored value. Unset: the value itself.
    std::function<std::string(std::string_view)> display;
};

using Arguments = std::vector<wire::Value>;

// self is null for a class method. By-reference arguments are written back from args as the
// method leaves them.
using MethodFunction = std::function<wire::Value(CallContext&, Object* self, Arguments& args)>;

// Whether one call of a method may change globals, decided from its arguments before its
// transaction begins.
using WritesFunction = std::function<bool(CallContext&, const Arguments& args)>;

struct MethodDef {
    std::string name;
    bool class_method = false;
    std::size_t max_args = 0;
    MethodFunction function;
    // Unset: every call may write. A call that cannot write runs in a read transaction, which
    // never waits for another session's write.
    WritesFunction may_write;
    // The argument (from 0) that names a company, when the method takes one; a program session
    // that names another company than its login's is answered as for an unknown company: the
    // method sees "" there, and must answer for "" as for a company that does not exist.
    std::optional<std::size_t> company_arg;
    // The argument that holds the id of an object (of id_class; this class when empty): an id of
    // another company than the login's reaches the method as unknown_id, which names no object.
    std::optional<std::size_t> id_arg;
    std::string id_class;
};

using Row = std::vector<wire::Value>;
// Gets the query's arguments as M strings, in the query's order; gives every row at once
// (a result set's rows are fixed when it is executed).
using QueryFunction =
    std::function<std::vector<Row>(CallContext&, const std::vector<std::string>& args)>;

// The same, writing each row value by value as it travels: a query of many rows makes them
// without a vector per row or a string per value.
using QueryRowsFunction =
    std::function<void(CallContext&, const std::vector<std::string>& args, wire::RowWriter& out)>;

struct QueryDef {
    std::string name;
    std::vector<std::string> columns;
    QueryFunction run;
    // As for a method: the argument that names a company ("" reaches the query instead of
    // another company's number).
    std::optional<std::size_t> company_arg;
    // Set instead of run by query_rows.
    QueryRowsFunction write = {};
};

// Who in a program session may delete a class's objects with sys_deleteid. Administrator
// sessions may always; the class's before_delete hook still runs.
enum class Deleting {
    Anyone,   // any bound user of the object's company
    Experts,  // a bound expert of the object's company
    Never,    // no program session: only the server makes and removes them
};

// A parent's collection of members of another class. A member's id is the parent's id, "||"
// and its key; the member class keeps the key as the last subscript of its node, so the
// stored keys are the siblings there.
struct RelationshipDef {
    std::string name;
    std::string member_class;
    // The member property that holds the key; "" when the key lives only in the id. A member
    // inserted with this property empty gets the next whole number.
    std::string key_property;
};

// An object a save wrote, with what was stored of it before (null for a new one).
struct SavedObject {
    const Object* object;
    const Object* before;
};

struct ClassDef {
    std::string name;  // "QX.Windows", "MALVORIN.Kopf"

    // Storage. A class without a global has no objects (class methods and queries only).
    std::string global;                 // without the caret
    store::Subscripts prefix;           // subscripts before the id's parts
    std::string delimiter = "`";        // between the pieces of a node
    // The node of an object. Unset: prefix, then the id split at "||".
    std::function<store::Subscripts(std::string_view id)> node_of;
    // The id of a new object at its first save. Unset: see counter_id; a class whose objects
    // are relationship members takes its parent's id and the key.
    std::function<std::string(CallContext&, Object&)> new_id;

    // The company an object's id names, so that a program session reaches only its own login's
    // company (ObjectSession checks it for every open, save, delete and relationship). Unset:
    // the class's objects belong to no company.
    std::function<std::string(std::string_view id)> company_of_id;
    // For ids that do not show their company (a position "200||1" belongs to the company of
    // header 200): the company as stored, "" when the object or its parent does not exist.
    // Used when company_of_id is unset.
    std::function<std::string(store::Connection&, std::string_view id)> company_of_stored_id;
    // Who may delete in a program session.
    Deleting program_deletes = Deleting::Anyone;
    // For a class whose objects every login reads (the server list): the property that names the
    // company an object belongs to. A logged-in program session saves and deletes only objects of
    // its own company, and gives none to another. Unset: no such rule.
    std::string owner_property;
    // Properties that repeat a part of the id (MALVORIN.Para's Firma is its id): every save is
    // refused unless each holds the part of the id the object is stored under.
    struct IdProperty {
        std::string property;
        int part;  // from 0; -1 is the last
    };
    std::vector<IdProperty> id_properties;

    std::vector<PropertyDef> properties;
    // The properties grouped by their node, kept by property().
    std::vector<StoredNode> stored_nodes;
    std::vector<MethodDef> methods;
    std::vector<QueryDef> queries;
    std::vector<RelationshipDef> relationships;

    // Hooks, all optional.
    // New: the object is fresh; initial is the by-reference initial value (Empty when none).
    std::function<void(CallContext&, Object&, wire::Value& initial)> on_new;
    // Before the object is stored; may raise to refuse the save.
    std::function<void(CallContext&, Object&)> before_save;
    // Once a save has written all its objects, in the same transaction: once per class, with the
    // objects of this class it wrote and what was stored of each before. For what the server keeps
    // up to date with them in objects of other classes; the save's objects of other classes are
    // read again afterwards, so that the session holds what is stored.
    std::function<void(CallContext&, const std::vector<SavedObject>& saved)> after_save;
    // A program session's save (never an administrator's), once the object has its id and just
    // before it is written: the object as stored (null when it is new) and as it is to be stored.
    // May raise to refuse. What a program may change of an object's stored state goes here.
    std::function<void(CallContext&, const Object* stored, const Object& saving)> program_save;
    // Before sys_deleteid removes a stored object; may raise to refuse.
    std::function<void(CallContext&, std::string_view id)> before_delete;
    // What OpenId answers when no object has the id, in the users' words. Unset: "no <class>
    // with id <id>".
    std::function<std::string(std::string_view id)> missing_text;

    // Whether the member added last by the builders is a query (company_in_arg declares it).
    bool last_added_query = false;

    bool has_objects() const { return !global.empty(); }
    store::Subscripts node(std::string_view id) const;
    // Index in properties, or npos. Names match without regard to case.
    std::size_t property_index(std::string_view name) const;
    const MethodDef* method(std::string_view name) const;
    const QueryDef* query(std::string_view name) const;
    const RelationshipDef* relationship(std::string_view name) const;

    // Builders, so that a class reads as a list of its members.
    ClassDef& property(std::string name, Type type, Field field,
                       std::function<std::string(std::string_view)> display = {});
    ClassDef& class_method(std::string name, std::size_t max_args, MethodFunction function);
    ClassDef& instance_method(std::string name, std::size_t max_args, MethodFunction function);
    // For the method added last: when its calls may write.
    ClassDef& writes_when(WritesFunction may_write);
    // For the method or query added last: the argument that names a company.
    ClassDef& company_in_arg(std::size_t index);
    // For the method added last: the argument that holds an id of class_name (this class when
    // empty).
    ClassDef& id_in_arg(std::size_t index, std::string class_name = {});
    ClassDef& query_def(std::string name, std::vector<std::string> columns, QueryFunction run);
    ClassDef& query_rows(std::string name, std::vector<std::string> columns, QueryRowsFunction write);
    ClassDef& relationship_def(std::string name, std::string member_class,
                               std::string key_property = {});
    // A property that holds part `part` of the id (-1: the last part).
    ClassDef& id_property(std::string property, int part);
};

// What a method sees instead of another company's id: an id with empty parts, which names no
// object of any class.
inline constexpr std::string_view unknown_id = "||";

// company_of_id for ids whose first "||" part is the company ("1||ADM", "200||3" is not).
std::string company_first_part(std::string_view id);

// new_id that counts up a node: the node holds the last id given.
std::function<std::string(CallContext&, Object&)> counter_id(std::string global,
                                                             store::Subscripts node);

// Every class of the server, found by name without regard to case.
class ClassRegistry {
public:
    // Throws std::logic_error for a second class of the same name.
    void add(ClassDef definition);
    const ClassDef* find(std::string_view name) const;
    // Raises ObjectError unknown_class.
    const ClassDef& get(std::string_view name) const;

private:
    std::map<std::string, std::unique_ptr<ClassDef>, std::less<>> classes_;  // by upper-case name
};

}  // namespace orbisk::objects

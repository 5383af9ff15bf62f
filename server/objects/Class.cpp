/*
 * Implements the lookups and builders of ClassDef, the default node and id helpers, and the
 * by-name ClassRegistry. Each builder appends to one of the class's member vectors and returns
 * *this, so a class is declared as a single chain of calls. last_added_query records whether the
 * most recent method or query was a query, and company_in_arg uses it to pick the member to
 * change. writes_when and id_in_arg act on the last method in methods and throw std::logic_error
 * when they have none to act on.
 */
#include "Class.h"

#include "CallContext.h"
#include "Errors.h"
#include "Values.h"

#include "number/Number.h"

#include <algorithm>
#include <stdexcept>

namespace orbisk::objects {
namespace {

// Linear search that returns the first member whose name same_name accepts, or null when no member
// matches.
template <typename T>
const T* find_member(const std::vector<T>& members, std::string_view name) {
    for (const T& m : members)
        if (same_name(m.name, name)) return &m;
    return nullptr;
}

}  // namespace

store::Subscripts ClassDef::node(std::string_view id) const {
    // A class-supplied node_of takes over completely, and prefix is then not used.
    if (node_of) return node_of(id);
    // Without node_of, the node is prefix followed by each "||" part of the id; with prefix {"A"},
    // the id "200||3" gives {"A","200","3"}, and an id without bars gives a single part.
    store::Subscripts subs = prefix;
    for (std::size_t from = 0;;) {
        const std::size_t bars = id.find("||", from);
        // On the last part bars is npos, so the length is huge and substr takes the rest of the
        // id.
        subs.emplace_back(id.substr(from, bars - from));
        if (bars == std::string_view::npos) break;
        from = bars + 2;
    }
    return subs;
}

std::size_t ClassDef::property_index(std::string_view name) const {
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (same_name(properties[i].name, name)) return i;
    // npos means no such property; callers must test for it before indexing properties.
    return static_cast<std::size_t>(-1);
}

const MethodDef* ClassDef::method(std::string_view name) const { return find_member(methods, name); }
const QueryDef* ClassDef::query(std::string_view name) const { return find_member(queries, name); }
const RelationshipDef* ClassDef::relationship(std::string_view name) const {
    return find_member(relationships, name);
}

ClassDef& ClassDef::property(std::string name, Type type, Field field,
                             std::function<std::string(std::string_view)> display) {
    // Properties that share the same below subscripts are grouped into one StoredNode, created on
    // first use.
    auto node = std::find_if(stored_nodes.begin(), stored_nodes.end(),
                             [&](const StoredNode& n) { return n.below == field.below; });
    if (node == stored_nodes.end()) node = stored_nodes.insert(stored_nodes.end(), {field.below, {}});
    // properties.size() is taken before the push_back below, so it is the new property's index.
    const std::pair<int, std::size_t> piece{field.piece, properties.size()};
    // upper_bound keeps the pieces sorted by piece number, and two properties on the same piece
    // stay in the order they were declared.
    node->pieces.insert(std::upper_bound(node->pieces.begin(), node->pieces.end(), piece), piece);
    properties.push_back({std::move(name), type, std::move(field), std::move(display)});
    return *this;
}

ClassDef& ClassDef::class_method(std::string name, std::size_t max_args, MethodFunction function) {
    // The flag marks a class method, and the remaining method fields start empty; clearing
    // last_added_query makes a following company_in_arg apply to this method.
    methods.push_back({std::move(name), true, max_args, std::move(function), {}, {}, {}, {}});
    last_added_query = false;
    return *this;
}

ClassDef& ClassDef::instance_method(std::string name, std::size_t max_args, MethodFunction function) {
    methods.push_back({std::move(name), false, max_args, std::move(function), {}, {}, {}, {}});
    last_added_query = false;
    return *this;
}

ClassDef& ClassDef::writes_when(WritesFunction may_write) {
    if (methods.empty()) throw std::logic_error(name + ": writes_when before any method");
    // This is the last entry in methods, even when a query has been added after it.
    methods.back().may_write = std::move(may_write);
    return *this;
}

ClassDef& ClassDef::company_in_arg(std::size_t index) {
    // The member added last is the one being declared: a query follows its methods in a class.
    if (last_added_query) {
        queries.back().company_arg = index;
    } else if (!methods.empty()) {
        methods.back().company_arg = index;
    } else {
        throw std::logic_error(name + ": company_in_arg before any method or query");
    }
    return *this;
}

ClassDef& ClassDef::id_in_arg(std::size_t index, std::string class_name) {
    // Refused after a query, because only methods carry an id argument.
    if (last_added_query || methods.empty())
        throw std::logic_error(name + ": id_in_arg without a method added last");
    methods.back().id_arg = index;
    methods.back().id_class = std::move(class_name);
    return *this;
}

std::string company_first_part(std::string_view id) {
    const std::size_t bar = id.find("||");
    // The text before the first "||", or the whole id when it has none; "1||ADM" gives "1".
    return std::string(bar == std::string_view::npos ? id : id.substr(0, bar));
}

ClassDef& ClassDef::query_def(std::string name, std::vector<std::string> columns, QueryFunction run) {
    queries.push_back({std::move(name), std::move(columns), std::move(run), {}});
    last_added_query = true;
    return *this;
}

ClassDef& ClassDef::query_rows(std::string name, std::vector<std::string> columns, QueryRowsFunction write) {
    // run is left empty and write is set, so a caller tells the two kinds of query apart by which
    // function is present.
    queries.push_back({std::move(name), std::move(columns), {}, {}, std::move(write)});
    last_added_query = true;
    return *this;
}

ClassDef& ClassDef::relationship_def(std::string name, std::string member_class,
                                     std::string key_property) {
    relationships.push_back({std::move(name), std::move(member_class), std::move(key_property)});
    return *this;
}

ClassDef& ClassDef::id_property(std::string property, int part) {
    // part counts from 0, and -1 names the last part.
    id_properties.push_back({std::move(property), part});
    return *this;
}

std::function<std::string(CallContext&, Object&)> counter_id(std::string global,
                                                             store::Subscripts node) {
    return [global = std::move(global), node = std::move(node)](CallContext& cx, Object&) {
        store::Connection& store = cx.store();
        // The lookup goes through the calling session's store, so the increment happens inside
        // that call's transaction.
        const auto last = store.get(global, node);
        const std::string next =
            (mumps::Number::parse(last.value_or("0")).truncated() + mumps::Number::from_int(1))
                .to_string();
        // The new value is stored back, so the node always holds the last id handed out.
        store.set(global, node, next);
        return next;
    };
}

void ClassRegistry::add(ClassDef definition) {
    // The key is upper-cased, so names differing only in case collide and lookups ignore case.
    std::string key = upper(definition.name);
    // A duplicate is rejected before definition is moved, so the registered class stays unchanged.
    if (classes_.count(key)) throw std::logic_error("class registered twice: " + definition.name);
    // Each definition is held by unique_ptr, so pointers returned by find remain valid as more
    // classes are added.
    classes_.emplace(std::move(key), std::make_unique<ClassDef>(std::move(definition)));
}

const ClassDef* ClassRegistry::find(std::string_view name) const {
    auto it = classes_.find(upper(name));
    return it == classes_.end() ? nullptr : it->second.get();
}

const ClassDef& ClassRegistry::get(std::string_view name) const {
    if (const ClassDef* c = find(name)) return *c;
    // Unlike find, a missing class raises ObjectError unknown_class instead of returning null.
    throw ObjectError(wire::error::unknown_class, "no class " + std::string(name));
}

}  // namespace orbisk::objects

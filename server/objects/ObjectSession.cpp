#include "ObjectSession.h"

#include "Errors.h"
#include "ProgramLines.h"
#include "Stored.h"
#include "Values.h"

#include "server/mumps/Access.h"
#include "number/Errors.h"
#include "server/mumps/Evaluator.h"
#include "server/mumps/Interpreter.h"
#include "number/Number.h"
#include "server/mumps/Session.h"
#include "server/store/Store.h"

#include <algorithm>

namespace orbisk::objects {
namespace {

using wire::error::bad_arguments;
using wire::error::bad_handle;

// Rows of one batch stay well below the client's frame limit.
constexpr std::size_t batch_bytes = 4u * 1024 * 1024;
// A batch asked with 0 after the first holds this many times the rows sent before it, up to the
// most: a reader of every row makes a few round trips, a window that shows a page still one.
constexpr std::size_t default_batch_growth = 10, max_default_batch = 10000;

std::size_t bytes_of(const ResultSetState& rs) {
    return rs.rows.capacity() + rs.starts.capacity() * sizeof(std::size_t);
}

std::size_t bytes_of(const std::vector<std::string>& list) {
    std::size_t n = list.capacity() * sizeof(std::string);
    for (const std::string& row : list) n += row.capacity() > 15 ? row.capacity() + 1 : 0;  // beyond the short-string room
    return n;
}

bool has_empty_part(std::string_view id) {
    if (id.empty()) return true;
    for (std::size_t from = 0;;) {
        const std::size_t bars = id.find("||", from);
        if (bars == from || (bars == std::string_view::npos && from == id.size())) return true;
        if (bars == std::string_view::npos) return false;
        from = bars + 2;
    }
}

std::string last_part(std::string_view id) {
    const std::size_t bars = id.rfind("||");
    return std::string(bars == std::string_view::npos ? id : id.substr(bars + 2));
}

// A member's key: the last part of its id once stored, the key given at the insert before.
std::string key_of(const Object& member) {
    return member.stored() ? last_part(member.id()) : member.key();
}

bool whole_digits(const std::string& s) {
    return !s.empty() && s.size() <= 18 && s[0] != '0' &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keys are mostly whole numbers: those compare by length, then digit by digit, without the
// encoding that collate makes of both.
bool by_collation(const std::string& a, const std::string& b) {
    if (whole_digits(a) && whole_digits(b)) return a.size() != b.size() ? a.size() < b.size() : a < b;
    return store::collate(a, b) < 0;
}

enum class Access { None, Read, Write };

Access write_if(bool may_write) { return may_write ? Access::Write : Access::Read; }

// A method call writes unless its method says, for these arguments, that it cannot. A call
// of no such class or method is left to fail where it is served.
Access call_access(ObjectSession& session, const ClassDef* c, std::string_view name,
                   const std::vector<wire::Argument>& arguments) {
    const MethodDef* method = c ? c->method(name) : nullptr;
    if (!method || !method->may_write) return Access::Write;
    Arguments args;
    for (const wire::Argument& a : arguments) args.push_back(a.value);
    CallContext cx(session);
    return write_if(method->may_write(cx, args));
}

// The store access a request needs, decided before its transaction begins.
template <typename T>
Access access_of(ObjectSession& session, const T& r) {
    if constexpr (std::is_same_v<T, wire::Xecute>)
        return write_if(session.line_may_write(r.line));
    else if constexpr (std::is_same_v<T, wire::ClassCall>)
        return call_access(session, session.classes().find(r.class_name), r.method, r.arguments);
    else if constexpr (std::is_same_v<T, wire::InstanceCall>)
        return call_access(session, session.class_of(r.object), r.method, r.arguments);
    else if constexpr (std::is_same_v<T, wire::New> || std::is_same_v<T, wire::Save> ||
                       std::is_same_v<T, wire::DeleteId>)
        return Access::Write;
    else if constexpr (std::is_same_v<T, wire::OpenId> || std::is_same_v<T, wire::LogicalToOdbc> ||
                       std::is_same_v<T, wire::ResultSetExecute> || std::is_same_v<T, wire::ResultSetStream> ||
                       std::is_same_v<T, wire::RelationshipNext> ||
                       std::is_same_v<T, wire::RelationshipGetAt> ||
                       std::is_same_v<T, wire::RelationshipInsert>)
        return Access::Read;
    else
        return Access::None;
}

// Serves in one transaction of the access it needs (none for requests that only touch the
// session's memory), committed when the request succeeds; a failure is the Error reply.
template <typename Decide, typename Serve>
wire::Message guarded(store::Connection& store, Decide decide, Serve serve) {
    try {
        const Access access = decide();
        if (access == Access::None) return serve();
        store::Transaction transaction(store, access == Access::Write);
        wire::Message reply = serve();
        transaction.commit();
        return reply;
    } catch (const ObjectError& e) {
        return wire::Error{e.number(), e.what()};
    } catch (const mumps::MError& e) {
        return wire::Error{e.number(), e.description()};
    } catch (const store::StoreError& e) {
        return wire::Error{wire::error::server, std::string("storage failure: ") + e.what()};
    } catch (const std::exception& e) {
        return wire::Error{wire::error::server, std::string("internal error: ") + e.what()};
    }
}

}  // namespace

// ---- Object ---------------------------------------------------------------------------------

std::size_t Object::index_of(std::string_view property) const {
    const std::size_t i = class_->property_index(property);
    if (i >= values_.size())
        throw ObjectError(wire::error::unknown_property,
                          class_->name + " has no property " + std::string(property));
    return i;
}

const std::string& Object::get(std::string_view property) const { return values_[index_of(property)]; }

void Object::set(std::string_view property, std::string value) {
    values_[index_of(property)] = std::move(value);
    changed_ = true;
}

// ---- CallContext ----------------------------------------------------------------------------

mumps::Session& CallContext::m() { return session_.m(); }
mumps::Locals& CallContext::locals() { return session_.m().locals(); }
store::Connection& CallContext::store() { return session_.m().store(); }
std::any& CallContext::kept() { return session_.kept(); }
bool CallContext::program_session() const { return session_.program_session(); }
std::string CallContext::xecute(std::string_view line) { return session_.xecute(line); }
void CallContext::outside_transaction(const std::function<bool()>& fn) {
    store::Connection& s = store();
    if (s.in_transaction()) s.commit();
    s.begin(fn());
}

bool CallContext::line_may_write(std::string_view line) { return session_.line_may_write(line); }

std::uint32_t CallContext::new_list(std::vector<std::string> rows) {
    return session_.new_list(std::move(rows));
}

const std::vector<std::string>* CallContext::list(std::uint32_t number) const {
    return session_.list(number);
}

void CallContext::free_list_at_close(std::uint32_t number) {
    if (result_set_) result_set_->lists.push_back(number);
}

Object* CallContext::open(std::string_view class_name, std::string_view id) {
    return session_.open(session_.classes().get(class_name), id);
}

Object& CallContext::object(const wire::Value& handle) {
    if (handle.kind != wire::ValueKind::Handle)
        throw ObjectError(bad_arguments, "an object is expected");
    return session_.object(static_cast<wire::Handle>(handle.integer));
}

wire::Value CallContext::handle_of(const Object& object) const {
    return wire::Value::handle(object.handle());
}

// ---- ObjectSession: the session's tables ------------------------------------------------------

ObjectSession::ObjectSession(const ClassRegistry& classes, mumps::Session& m, bool program_session)
    : classes_(classes), m_(m), program_(program_session) {}

ObjectSession::~ObjectSession() = default;

wire::Handle ObjectSession::add_handle(Entry entry) {
    if (handles_.size() >= max_session_handles)
        throw ObjectError(wire::error::limit, "this session holds " + std::to_string(handles_.size()) +
                                                  " open handles, the most one session may; close some first");
    const wire::Handle h = next_handle_++;
    if (auto* o = std::get_if<std::shared_ptr<Object>>(&entry)) (*o)->handle_ = h;
    // Handles only grow: each new one goes at the end.
    handles_.emplace_hint(handles_.end(), h, std::move(entry));
    return h;
}

std::shared_ptr<Object> ObjectSession::shared(wire::Handle handle) {
    auto it = handles_.find(handle);
    if (it != handles_.end())
        if (auto* o = std::get_if<std::shared_ptr<Object>>(&it->second)) return *o;
    throw ObjectError(bad_handle, "no object " + std::to_string(handle) + " in this session");
}

Object& ObjectSession::object(wire::Handle handle) { return *shared(handle); }

ResultSetState& ObjectSession::result_set(wire::Handle handle) {
    auto it = handles_.find(handle);
    if (it != handles_.end())
        if (auto* rs = std::get_if<ResultSetState>(&it->second)) return *rs;
    throw ObjectError(bad_handle, "no result set " + std::to_string(handle) + " in this session");
}

// A stored object joins the (class, id) index, under its handle, reopened when it was closed.
void ObjectSession::remember(const std::shared_ptr<Object>& object) {
    if (!handles_.count(object->handle_)) handles_.emplace(object->handle_, object);
    open_[{object->class_, object->id_}] = object->handle_;
}

void ObjectSession::forget(const Object& object) {
    auto it = open_.find({object.class_, object.id_});
    if (it != open_.end() && it->second == object.handle_) open_.erase(it);
    handles_.erase(object.handle_);
}

std::uint32_t ObjectSession::new_list(std::vector<std::string> rows) {
    if (lists_.size() >= max_session_lists)
        throw ObjectError(wire::error::limit, "this session holds " + std::to_string(lists_.size()) +
                                                  " lists, the most one session may; close some first");
    const std::size_t bytes = bytes_of(rows);
    check_row_budget(row_bytes_ + bytes);
    const std::uint32_t n = next_list_++;
    lists_.emplace(n, std::move(rows));
    row_bytes_ += bytes;
    return n;
}

void ObjectSession::check_row_budget(std::size_t held) const {
    if (held > max_session_row_bytes)
        throw ObjectError(wire::error::limit, "the result sets and lists of this session would hold more than " +
                                                  std::to_string(max_session_row_bytes >> 20) +
                                                  " MiB, the most one session may; close some first");
}

const std::vector<std::string>* ObjectSession::list(std::uint32_t number) const {
    auto it = lists_.find(number);
    return it == lists_.end() ? nullptr : &it->second;
}

void ObjectSession::free_list(std::uint32_t number) {
    auto it = lists_.find(number);
    if (it == lists_.end()) return;
    row_bytes_ -= bytes_of(it->second);
    lists_.erase(it);
}

const ClassDef* ObjectSession::class_of(wire::Handle handle) const {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return nullptr;
    return std::visit(
        [](const auto& e) -> const ClassDef* {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, std::shared_ptr<Object>>)
                return &e->class_def();
            else
                return e.class_def;
        },
        it->second);
}

const QueryDef* ObjectSession::query_of(wire::Handle handle) const {
    auto it = handles_.find(handle);
    const auto* rs = it == handles_.end() ? nullptr : std::get_if<ResultSetState>(&it->second);
    return rs ? rs->query : nullptr;
}

// ---- storage ----------------------------------------------------------------------------------

Object* ObjectSession::open(const ClassDef& definition, std::string_view id) {
    return open_read(definition, id, nullptr);
}

Object* ObjectSession::open_read(const ClassDef& definition, std::string_view id, std::optional<Object>* read,
                                 bool company_checked) {
    // Another company's object does not exist for this session.
    if (!company_checked && foreign(definition, id)) return nullptr;
    auto it = open_.find({&definition, std::string(id)});
    if (it != open_.end()) return &object(it->second);
    std::shared_ptr<Object> loaded;
    if (!read) loaded = load(definition, std::string(id));
    else if (*read) loaded = std::make_shared<Object>(std::move(**read));
    if (!loaded) return nullptr;
    return adopt(std::move(loaded));
}

Object* ObjectSession::adopt(std::shared_ptr<Object> loaded) {
    add_handle(loaded);
    Object* o = loaded.get();
    open_.emplace(std::pair<const ClassDef*, std::string>{o->class_, o->id_}, o->handle_);
    return o;
}

std::shared_ptr<Object> ObjectSession::load(const ClassDef& c, const std::string& id) {
    if (has_empty_part(id)) return nullptr;
    std::optional<Object> stored = read_stored(m_.store(), c, id);
    return stored ? std::make_shared<Object>(std::move(*stored)) : nullptr;
}

// Pieces no property names are kept, and the object's own node is always written (write_stored).
// A new object never takes the place of a stored one: when another session has stored an object
// under the id it gets (a position number given twice), the save is refused.
void ObjectSession::store_object(Object& o, std::optional<Object>& before) {
    const ClassDef& c = *o.class_;
    CallContext cx(*this);
    auto refuse_foreign = [&] {
        throw ObjectError(wire::error::no_object, "no " + c.name + " with id " + o.id_);
    };
    const bool is_new = !o.stored();
    if (o.stored() && foreign(c, o.id_)) refuse_foreign();
    // An object deleted meanwhile (by another session, say) is not brought back by a save of what
    // this session still holds of it.
    if (o.stored() && m_.store().data(c.global, c.node(o.id_)) == 0)
        throw ObjectError(wire::error::no_object, c.name + " " + o.id_ + " ist nicht mehr gespeichert");
    if (c.before_save) c.before_save(cx, o);
    if (!o.stored()) {
        if (auto parent = o.parent_.lock()) {
            if (!parent->stored())
                throw ObjectError(bad_arguments, "the parent of this " + c.name + " is not saved");
            o.id_ = parent->id_ + "||" + o.key_;
        } else if (c.new_id) {
            o.id_ = c.new_id(cx, o);
        } else {
            throw ObjectError(bad_arguments, "a new " + c.name + " has no id");
        }
        // Another company's id is refused as unknown before anything tells whether it is stored.
        if (foreign(c, o.id_)) refuse_foreign();
        if (m_.store().data(c.global, c.node(o.id_)) != 0)
            throw ObjectError(bad_arguments, c.name + " " + o.id_ + " ist bereits gespeichert");
    }
    check_id_properties(o);
    // The object as stored, read once for the program's checks and the class's after_save.
    const bool program_checks = program_ && (c.program_save || !c.owner_property.empty());
    std::optional<Object> read;
    std::optional<Object>& stored = c.after_save ? before : read;
    if (!is_new && (program_checks || c.after_save)) stored = read_stored(m_.store(), c, o.id_);
    if (program_checks) {
        if (!c.owner_property.empty()) {
            if (stored) check_owner(c, stored->get(c.owner_property));
            check_owner(c, o.get(c.owner_property));
        }
        if (c.program_save) c.program_save(cx, stored ? &*stored : nullptr, o);
    }
    write_stored(m_.store(), o);
    // As written: a new object (or a changed company) must belong to the login's company too.
    if (foreign(c, o.id_)) refuse_foreign();
}

// ---- the login's company and rights ------------------------------------------------------------

namespace {

// Company numbers as the binding keeps them: digits without leading zeros.
std::string canonical_company(std::string_view company) {
    if (company.empty() || company.find_first_not_of("0123456789") != std::string_view::npos)
        return std::string(company);
    const std::size_t first = company.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(company.substr(first));
}

}  // namespace

bool ObjectSession::foreign_company(std::string_view company) const {
    const std::optional<std::string> bound = gate_.company ? gate_.company() : std::nullopt;
    return bound && canonical_company(company) != *bound;
}

bool ObjectSession::foreign(const ClassDef& c, std::string_view id) {
    if (!gate_.company) return false;
    if (c.company_of_id) return foreign_company(c.company_of_id(id));
    if (c.company_of_stored_id && gate_.company()) return foreign_company(c.company_of_stored_id(m_.store(), id));
    return false;
}

std::vector<std::pair<std::size_t, wire::Value>> ObjectSession::hide_foreign(const ClassDef& c,
                                                                            const MethodDef& method,
                                                                            Arguments& args) {
    std::vector<std::pair<std::size_t, wire::Value>> hidden;
    auto hide = [&](std::size_t i, std::string_view instead) {
        hidden.emplace_back(i, args[i]);
        args[i] = wire::Value::text(std::string(instead));
    };
    if (const auto i = method.company_arg; i && *i < args.size() && foreign_company(argument(args, *i)))
        hide(*i, "");
    if (const auto i = method.id_arg; i && *i < args.size()) {
        const ClassDef& of = method.id_class.empty() ? c : classes_.get(method.id_class);
        const std::string id = argument(args, *i);
        if (!id.empty() && foreign(of, id)) hide(*i, unknown_id);
    }
    return hidden;
}

void ObjectSession::check_owner(const ClassDef& c, std::string_view company) {
    if (foreign_company(company))
        throw mumps::MError(mumps::ErrorCode::Protect,
                            c.name + ": this entry belongs to another company than the login's");
}

// An object is stored under its id: a property that repeats a part of it cannot say otherwise.
void ObjectSession::check_id_properties(const Object& o) {
    const ClassDef& c = *o.class_;
    if (c.id_properties.empty()) return;
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t bars = o.id_.find("||", from);
        parts.push_back(o.id_.substr(from, bars == std::string::npos ? std::string::npos : bars - from));
        if (bars == std::string::npos) break;
        from = bars + 2;
    }
    for (const ClassDef::IdProperty& p : c.id_properties) {
        const std::size_t i = p.part < 0 ? parts.size() - 1 : static_cast<std::size_t>(p.part);
        if (i >= parts.size() || o.get(p.property) != parts[i])
            throw ObjectError(bad_arguments, c.name + "." + p.property + " must be " +
                                                 (i < parts.size() ? parts[i] : std::string("part of the id")) +
                                                 ", as in the id " + o.id_);
    }
}

void ObjectSession::check_delete_rule(const ClassDef& c) {
    if (!program_ || c.program_deletes == Deleting::Anyone) return;
    const bool expert = gate_.expert && gate_.expert();
    if (c.program_deletes == Deleting::Never || !expert)
        throw mumps::MError(mumps::ErrorCode::Protect, c.name + ": Berechtigung zu gering");
}

void ObjectSession::apply(const std::vector<wire::PendingWrites>& pending) {
    for (const wire::PendingWrites& w : pending) {
        Object& o = object(w.object);
        for (const wire::Property& p : w.properties) o.set(p.name, to_m(p.value));
    }
}

// ---- relationships ----------------------------------------------------------------------------

std::pair<Object&, const RelationshipDef&> ObjectSession::parent_of(wire::Handle parent,
                                                                   std::string_view name) {
    Object& o = object(parent);
    if (o.stored() && foreign(*o.class_, o.id_))
        throw ObjectError(wire::error::no_object, "no " + o.class_->name + " with id " + o.id_);
    const RelationshipDef* r = o.class_->relationship(name);
    if (!r)
        throw ObjectError(wire::error::unknown_relationship,
                          o.class_->name + " has no relationship " + std::string(name));
    return {o, *r};
}

// The stored keys, and those of members inserted since the parent's last save, in M collation.
std::vector<std::string> ObjectSession::keys(Object& parent, const RelationshipDef& r) {
    std::vector<std::string> out;
    if (parent.stored()) {
        const ClassDef& member = classes_.get(r.member_class);
        store::Subscripts under = member.node(parent.id_ + "||");
        under.pop_back();
        // The keys alone: the members' values are not copied.
        m_.store().each_child(member.global, under, [&](std::string_view key, std::optional<std::string_view>) {
            out.emplace_back(key);
            return true;
        });
    }
    const std::size_t ri = static_cast<std::size_t>(&r - parent.class_->relationships.data());
    bool inserted = false;
    for (const Object::Inserted& in : parent.inserted_)
        if (in.relationship == ri) {
            out.push_back(key_of(*in.member));
            inserted = true;
        }
    // The stored keys come in collation order.
    if (!inserted) return out;
    std::sort(out.begin(), out.end(), by_collation);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Object* ObjectSession::member(Object& parent, const ClassDef& c, const std::string& key,
                              ReadMembers* read) {
    for (const Object::Inserted& in : parent.inserted_)
        if (key_of(*in.member) == key && in.member->class_ == &c) return in.member.get();
    if (!parent.stored() || key.empty()) return nullptr;
    std::string id;
    id.reserve(parent.id_.size() + 2 + key.size());
    id.append(parent.id_).append("||").append(key);
    if (!read) return open(c, id);
    // A member open in the session is answered as it is there.
    if (auto it = open_.find({&c, std::move(id)}); it != open_.end()) return &object(it->second);
    std::optional<Object> found = read->take(key);
    return found ? adopt(std::make_shared<Object>(std::move(*found))) : nullptr;
}

std::optional<Object> ObjectSession::ReadMembers::take(const std::string& key) {
    auto at = members.begin() + static_cast<std::ptrdiff_t>(next);
    if (at == members.end() || at->first != key) {
        // Asked out of order: found by its place in collation order.
        at = std::lower_bound(members.begin(), members.end(), key,
                              [](const auto& m, const std::string& k) { return by_collation(m.first, k); });
        if (at == members.end() || at->first != key) return std::nullopt;
    }
    next = static_cast<std::size_t>(at - members.begin()) + 1;
    return std::move(at->second);
}

// Members inserted since the last save, and stored members open in this session and changed.
std::vector<Object*> ObjectSession::members_to_store(Object& parent) {
    std::vector<Object*> out;
    for (const Object::Inserted& in : parent.inserted_) out.push_back(in.member.get());
    if (!parent.stored()) return out;
    if (parent.class_->relationships.empty()) return out;
    const std::string prefix = parent.id_ + "||";
    // Each relationship's changed members in the order of their ids, as they are written.
    for (const RelationshipDef& r : parent.class_->relationships) {
        const ClassDef* member = &classes_.get(r.member_class);
        std::vector<Object*> changed;
        for (const auto& [open, handle] : open_)
            if (open.first == member && open.second.starts_with(prefix)) {
                Object& o = object(handle);
                if (o.changed_ && std::find(out.begin(), out.end(), &o) == out.end()) changed.push_back(&o);
            }
        std::sort(changed.begin(), changed.end(), [](const Object* a, const Object* b) { return a->id_ < b->id_; });
        out.insert(out.end(), changed.begin(), changed.end());
    }
    return out;
}

// ---- calls ------------------------------------------------------------------------------------

std::string ObjectSession::xecute(std::string_view line) {
    m_.locals().kill("P0");
    const std::shared_ptr<const PreparedLine> p = prepare(line);
    if (program_ && gate_.check_line) gate_.check_line(p->shape, p->line);
    if (program_) {
        mumps::execute(p->line, m_);
        return m_.locals().get("P0").value_or("");
    }
    // An administrator sees what the line writes (W); a line that writes nothing answers P0.
    std::string written;
    std::string* const outer = m_.write_output();
    m_.set_write_output(&written);
    try {
        mumps::execute(p->line, m_);
    } catch (...) {
        m_.set_write_output(outer);
        throw;
    }
    m_.set_write_output(outer);
    return written.empty() ? m_.locals().get("P0").value_or("") : written;
}

bool ObjectSession::line_may_write(std::string_view line) {
    try {
        return prepare(line)->may_write;
    } catch (const mumps::MError&) {
        // Refused when it runs, after P0 is killed, as any line.
        return true;
    }
}

namespace {

// What the session keeps of the lines it parsed: the programs send a few dozen shapes, each
// short; a peer sending ever new or long lines gets nothing kept beyond this.
constexpr std::size_t max_prepared_lines = 64;
constexpr std::size_t max_prepared_line_size = 512;

}  // namespace

// A line that does not parse or is refused is not kept: it raises again each time.
std::shared_ptr<const ObjectSession::PreparedLine> ObjectSession::prepare(std::string_view line) {
    if (auto it = prepared_lines_.find(line); it != prepared_lines_.end()) return it->second;
    auto p = std::make_shared<PreparedLine>();
    if (program_) {
        ProgramLine checked = check_program_line(line);
        p->shape = checked.shape;
        p->line = std::move(checked.line);
    } else {
        p->line = mumps::parse(line);
    }
    p->may_write = mumps::may_write(p->line, &m_.routines());
    if (line.size() <= max_prepared_line_size) {
        if (prepared_lines_.size() >= max_prepared_lines) prepared_lines_.clear();
        prepared_lines_.emplace(std::string(line), p);
    }
    return p;
}

wire::CallReply ObjectSession::call(Object* self, const ClassDef& c, const MethodDef& method,
                                    const std::vector<wire::Argument>& arguments) {
    if (arguments.size() > method.max_args)
        throw ObjectError(bad_arguments, c.name + "." + method.name + " takes at most " +
                                             std::to_string(method.max_args) + " arguments");
    Arguments args;
    for (const wire::Argument& a : arguments) args.push_back(a.value);
    const auto hidden = hide_foreign(c, method, args);
    CallContext cx(*this);
    wire::CallReply reply;
    reply.answer = method.function(cx, self, args);
    for (auto& [i, value] : hidden) args[i] = std::move(value);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i].by_reference)
            reply.written_back.push_back({static_cast<std::uint32_t>(i), args[i]});
    if (self) reply.objects.push_back(state_of(*self));
    auto add_referenced = [&](const wire::Value& v) {
        if (v.kind == wire::ValueKind::Handle)
            reply.objects.push_back(state_of(object(static_cast<wire::Handle>(v.integer))));
    };
    add_referenced(reply.answer);
    for (const wire::WrittenBack& w : reply.written_back) add_referenced(w.value);
    return reply;
}

// The next rows as one slice of the encoded rows, which the reply points into: they are copied
// only into the frame, which is made before the result set can change.
wire::Rows ObjectSession::batch(ResultSetState& rs, std::uint32_t wanted) {
    const std::size_t first = rs.sent;
    const std::size_t limit =
        wanted ? wanted : std::clamp<std::size_t>(first * default_batch_growth, wire::default_batch, max_default_batch);
    std::size_t last = first;
    while (last < rs.row_count() && last - first < limit &&
           (last == first || rs.starts[last] - rs.starts[first] < batch_bytes))
        ++last;
    wire::Rows out;
    out.kept_count = static_cast<std::uint32_t>(last - first);
    out.kept = std::string_view(rs.rows).substr(rs.starts[first], rs.starts[last] - rs.starts[first]);
    rs.sent = last;
    out.end = rs.sent == rs.row_count();
    return out;
}

// ---- requests ---------------------------------------------------------------------------------

std::optional<wire::Message> ObjectSession::handle(const wire::Message& request) {
    return std::visit(
        [&](const auto& r) -> std::optional<wire::Message> {
            if constexpr (requires { serve(r); }) {
                wire::Message reply = guarded(
                    m_.store(),
                    [&] {
                        if (gate_.check_request) gate_.check_request(request, *this);
                        return access_of(*this, r);
                    },
                    [&] { return serve(r); });
                // A failed request's transaction was rolled back: what it kept describes writes
                // that are not stored.
                if (std::holds_alternative<wire::Error>(reply)) kept_.reset();
                if (gate_.finish_reply) gate_.finish_reply(reply);
                return reply;
            } else {
                return std::nullopt;
            }
        },
        request);
}

// Every object a reply carries goes through here or the members' writer, which hide alike. An
// object held since before the login (a login record of any company) may belong to another
// company than the login's: it shows nothing then.
bool ObjectSession::hidden(const Object& o) const {
    if (gate_.hides && gate_.hides(*o.class_)) return true;
    return o.stored() && o.class_->company_of_id && foreign_company(o.class_->company_of_id(o.id_));
}

// A held object of another company than the login's is not there, as if opened now.
void ObjectSession::refuse_if_foreign(Object& o) {
    if (o.stored() && foreign(*o.class_, o.id_))
        throw ObjectError(wire::error::no_object, "no " + o.class_->name + " with id " + o.id_);
}

wire::ObjectState ObjectSession::state_of(const Object& o) const {
    wire::ObjectState s{o.handle_, o.class_->name, o.id_, {}};
    const bool hide = hidden(o);
    s.properties.reserve(o.values_.size());
    for (std::size_t i = 0; i < o.values_.size(); ++i)
        s.properties.push_back({o.class_->properties[i].name,
                                hide ? wire::Value::empty() : from_m(o.class_->properties[i].type, o.values_[i])});
    return s;
}

wire::Message ObjectSession::serve(const wire::Xecute& r) {
    return wire::ValueReply{wire::Value::text(xecute(r.line))};
}

wire::Message ObjectSession::serve(const wire::OpenId& r) {
    const ClassDef& c = classes_.get(r.class_name);
    Object* o = open(c, r.id);
    if (!o)
        throw ObjectError(wire::error::no_object,
                          c.missing_text ? c.missing_text(r.id) : "no " + c.name + " with id " + r.id);
    return wire::ObjectReply{state_of(*o)};
}

wire::Message ObjectSession::serve(const wire::New& r) {
    const ClassDef& c = classes_.get(r.class_name);
    if (!c.has_objects()) throw ObjectError(bad_arguments, c.name + " has no objects");
    auto o = std::make_shared<Object>(c, std::string(), std::vector<std::string>(c.properties.size()));
    wire::Value initial = r.initial.value_or(wire::Value::empty());
    CallContext cx(*this);
    if (c.on_new) c.on_new(cx, *o, initial);
    const wire::Handle h = add_handle(o);
    wire::CallReply reply{wire::Value::handle(h), {}, {state_of(*o)}};
    if (r.initial) reply.written_back.push_back({0, initial});
    return reply;
}

wire::Message ObjectSession::serve(const wire::PropertyGet& r) {
    Object& o = object(r.object);
    refuse_if_foreign(o);
    const std::size_t i = o.index_of(r.property);
    if (hidden(o)) return wire::ValueReply{};
    return wire::ValueReply{from_m(o.class_->properties[i].type, o.values_[i])};
}

wire::Message ObjectSession::serve(const wire::PropertySet& r) {
    apply(r.writes);
    return wire::Done{};
}

// Runs each class's after_save once with its objects of the save, then reads the save's other
// objects again when one ran: a hook keeps up objects of other classes (a position's, its header).
void ObjectSession::after_save(const std::vector<Object*>& stored, const std::vector<std::optional<Object>>& before) {
    std::vector<const ClassDef*> classes;
    for (const Object* o : stored)
        if (o->class_->after_save && std::find(classes.begin(), classes.end(), o->class_) == classes.end())
            classes.push_back(o->class_);
    if (classes.empty()) return;
    CallContext cx(*this);
    for (const ClassDef* c : classes) {
        std::vector<SavedObject> saved;
        for (std::size_t i = 0; i < stored.size(); ++i)
            if (stored[i]->class_ == c) saved.push_back({stored[i], before[i] ? &*before[i] : nullptr});
        c->after_save(cx, saved);
    }
    for (Object* o : stored)
        if (!o->class_->after_save)
            if (std::optional<Object> now = read_stored(m_.store(), *o->class_, o->id_)) o->values_ = now->values_;
}

// The target and its members in one transaction. A failed save leaves the session's objects
// as they were: ids given on the way are taken back.
wire::Message ObjectSession::serve(const wire::Save& r) {
    apply(r.pending);
    std::shared_ptr<Object> target = shared(r.object);
    std::vector<Object*> stored{target.get()};
    for (Object* m : members_to_store(*target)) stored.push_back(m);
    std::vector<std::string> ids;
    for (Object* o : stored) ids.push_back(o->id_);
    std::vector<std::optional<Object>> before(stored.size());
    try {
        for (std::size_t i = 0; i < stored.size(); ++i) store_object(*stored[i], before[i]);
        after_save(stored, before);
    } catch (...) {
        for (std::size_t i = 0; i < stored.size(); ++i) stored[i]->id_ = ids[i];
        throw;
    }
    wire::CallReply reply{wire::Value::number("1"), {}, {}};
    for (Object* o : stored) {
        o->changed_ = false;
        reply.objects.push_back(state_of(*o));
    }
    std::vector<std::shared_ptr<Object>> members;
    for (const Object::Inserted& in : target->inserted_) members.push_back(in.member);
    target->inserted_.clear();
    remember(target);
    for (const auto& m : members) remember(m);
    return reply;
}

wire::Message ObjectSession::serve(const wire::Close& r) {
    auto it = handles_.find(r.handle);
    if (it == handles_.end())
        throw ObjectError(bad_handle, "no handle " + std::to_string(r.handle) + " in this session");
    close(it);
    return wire::Done{};
}

// Each handle that is open is closed, whatever the others are: a walk's members are never left
// open because one of them was closed before.
wire::Message ObjectSession::serve(const wire::CloseMany& r) {
    std::optional<wire::Handle> missing;
    for (const wire::Handle h : r.handles) {
        auto it = handles_.find(h);
        if (it != handles_.end())
            close(it);
        else if (!missing)
            missing = h;
    }
    if (missing) throw ObjectError(bad_handle, "no handle " + std::to_string(*missing) + " in this session");
    return wire::Done{};
}

void ObjectSession::close(std::map<wire::Handle, Entry>::iterator it) {
    if (auto* o = std::get_if<std::shared_ptr<Object>>(&it->second)) {
        auto at = open_.find({(*o)->class_, (*o)->id_});
        if (at != open_.end() && at->second == (*o)->handle_) open_.erase(at);
    } else if (auto* rs = std::get_if<ResultSetState>(&it->second)) {
        for (std::uint32_t list : rs->lists) free_list(list);
        row_bytes_ -= bytes_of(*rs);
    }
    handles_.erase(it);
}

wire::Message ObjectSession::serve(const wire::DeleteId& r) {
    const ClassDef& c = classes_.get(r.class_name);
    check_delete_rule(c);
    // An unknown id, and another company's, answer 0: nothing was deleted.
    if (!c.has_objects() || has_empty_part(r.id) || foreign(c, r.id))
        return wire::ValueReply{wire::Value::number("0")};
    const store::Subscripts node = c.node(r.id);
    if (m_.store().data(c.global, node) == 0) return wire::ValueReply{wire::Value::number("0")};
    if (program_ && !c.owner_property.empty())
        if (const std::optional<Object> stored = read_stored(m_.store(), c, r.id))
            check_owner(c, stored->get(c.owner_property));
    CallContext cx(*this);
    if (c.before_delete) c.before_delete(cx, r.id);
    m_.store().kill(c.global, node);
    if (auto it = open_.find({&c, r.id}); it != open_.end()) forget(object(it->second));
    return wire::ValueReply{wire::Value::number("1")};
}

wire::Message ObjectSession::serve(const wire::LogicalToOdbc& r) {
    const ClassDef& c = classes_.get(r.class_name);
    const std::size_t i = c.property_index(r.property);
    if (i >= c.properties.size())
        throw ObjectError(wire::error::unknown_property, c.name + " has no property " + r.property);
    const std::string value = to_m(r.value);
    const auto& display = c.properties[i].display;
    return wire::ValueReply{from_m(Type::Text, display ? display(value) : value)};
}

wire::Message ObjectSession::serve(const wire::ClassObject& r) {
    return wire::HandleReply{add_handle(ClassHandle{&classes_.get(r.class_name)})};
}

wire::Message ObjectSession::serve(const wire::InstanceCall& r) {
    apply(r.pending);
    std::shared_ptr<Object> self = shared(r.object);
    refuse_if_foreign(*self);
    const MethodDef* method = self->class_->method(r.method);
    if (!method)
        throw ObjectError(wire::error::unknown_method,
                          self->class_->name + " has no method " + r.method);
    return call(self.get(), *self->class_, *method, r.arguments);
}

wire::Message ObjectSession::serve(const wire::ClassCall& r) {
    const ClassDef& c = classes_.get(r.class_name);
    const MethodDef* method = c.method(r.method);
    if (!method || !method->class_method)
        throw ObjectError(wire::error::unknown_method, c.name + " has no class method " + r.method);
    return call(nullptr, c, *method, r.arguments);
}

wire::Message ObjectSession::serve(const wire::ResultSetOpen& r) {
    const ClassDef& c = classes_.get(r.class_name);
    const QueryDef* query = c.query(r.query);
    if (!query) throw ObjectError(wire::error::unknown_query, c.name + " has no query " + r.query);
    ResultSetState rs{&c, query, {}, {0}, 0, {}};
    const std::size_t bytes = bytes_of(rs);
    const wire::Handle h = add_handle(std::move(rs));
    row_bytes_ += bytes;
    return wire::HandleReply{h};
}

void ObjectSession::run_query(ResultSetState& rs, const std::vector<wire::Value>& arguments,
                              const std::function<void(wire::RowWriter&)>& prepare) {
    std::vector<std::string> args;
    for (const wire::Value& v : arguments) args.push_back(to_m(v));
    if (const auto& i = rs.query->company_arg; i && *i < args.size() && foreign_company(args[*i])) args[*i].clear();
    CallContext cx(*this, &rs);
    // Made aside: a query that fails leaves the rows of the last execute as they were.
    std::string encoded;
    std::vector<std::size_t> starts;
    wire::RowWriter out(encoded, starts);
    prepare(out);
    if (rs.query->write) {
        rs.query->write(cx, args, out);
    } else {
        // The rows' bytes are counted first, so that they are written into room made once.
        const std::vector<Row> rows = rs.query->run(cx, args);
        std::size_t bytes = 0;
        for (const Row& row : rows) bytes += wire::row_size(row);
        out.expect(bytes);
        starts.reserve(starts.size() + rows.size() + 1);
        for (const Row& row : rows) {
            out.row();
            for (const wire::Value& v : row) out.value(v);
        }
    }
    out.finish();
    // Room past the rows is given back only when it is a large part: the copy of a long result
    // costs more than the room it saves.
    if (encoded.capacity() - encoded.size() > encoded.size() / 4) encoded.shrink_to_fit();
    if (starts.capacity() - starts.size() > starts.size() / 4) starts.shrink_to_fit();
    const std::size_t others = row_bytes_ - bytes_of(rs);
    check_row_budget(others + encoded.capacity() + starts.capacity() * sizeof(std::size_t));
    row_bytes_ = others + encoded.capacity() + starts.capacity() * sizeof(std::size_t);
    rs.rows = std::move(encoded);
    rs.starts = std::move(starts);
    rs.sent = out.sent();
}

wire::Message ObjectSession::serve(const wire::ResultSetExecute& r) {
    ResultSetState& rs = result_set(r.result_set);
    run_query(rs, r.arguments, [](wire::RowWriter&) {});
    wire::Rows reply = batch(rs, r.batch);
    reply.columns = rs.query->columns;
    return reply;
}

// The rows travel in parts while the query makes them, so that the client reads the first
// while the server makes the rest; the last part is the reply.
wire::Message ObjectSession::serve(const wire::ResultSetStream& r) {
    ResultSetState& rs = result_set(r.result_set);
    if (!send_ahead_) throw ObjectError(wire::error::not_available, "this session does not stream result sets");
    bool first = true;
    const std::size_t others = row_bytes_ - bytes_of(rs);
    run_query(rs, r.arguments, [&](wire::RowWriter& out) {
        out.send_every(r.batch ? r.batch : wire::default_stream_batch, batch_bytes,
                       [&, sent = std::size_t(0)](std::string_view rows, std::uint32_t count) mutable {
                           // The parts stay with the result set: a stream is held to the budget as it grows.
                           sent += rows.size();
                           check_row_budget(others + sent);
                           wire::Rows part;
                           if (first) part.columns = rs.query->columns;
                           first = false;
                           part.kept = rows;
                           part.kept_count = count;
                           send_ahead_(part);
                       });
    });
    // The rest in one, however many: the parts before were all cut at their limits.
    wire::Rows last;
    if (first) last.columns = rs.query->columns;
    const std::size_t from = rs.sent, to = rs.row_count();
    last.kept_count = static_cast<std::uint32_t>(to - from);
    last.kept = std::string_view(rs.rows).substr(rs.starts[from], rs.starts[to] - rs.starts[from]);
    rs.sent = to;
    last.end = true;
    return last;
}

wire::Message ObjectSession::serve(const wire::ResultSetNext& r) {
    return batch(result_set(r.result_set), r.batch);
}

wire::Message ObjectSession::serve(const wire::ResultSetGetData& r) {
    const ResultSetState& rs = result_set(r.result_set);
    if (r.row < 1 || r.row > rs.row_count()) return wire::ValueReply{};
    const Row row = wire::decode_row(std::string_view(rs.rows).substr(rs.starts[r.row - 1], rs.starts[r.row] - rs.starts[r.row - 1]));
    if (r.column < 1 || r.column > row.size()) return wire::ValueReply{};
    return wire::ValueReply{row[r.column - 1]};
}

wire::Message ObjectSession::serve(const wire::RelationshipNext& r) {
    auto [parent, relationship] = parent_of(r.parent, r.relationship);
    const std::string after = to_m(r.key);
    const std::vector<std::string> all = keys(parent, relationship);
    auto it = after.empty() ? all.begin()
                            : std::upper_bound(all.begin(), all.end(), after, by_collation);
    wire::Keys reply;
    for (; it != all.end() && (r.max == 0 || reply.keys.size() < r.max); ++it)
        reply.keys.push_back(key_value(*it));
    reply.end = it == all.end();
    return reply;
}

// Several keys: the stored members from the first key to the last read by one range scan.
wire::Message ObjectSession::serve(const wire::RelationshipGetAt& r) {
    auto [parent, relationship] = parent_of(r.parent, r.relationship);
    std::vector<std::string> keys;
    keys.reserve(r.keys.size());
    for (const wire::Value& key : r.keys) keys.push_back(to_m(key));
    ReadMembers read;
    std::vector<std::string> named;  // the keys that can name a stored member
    for (const std::string& key : keys)
        if (!key.empty()) named.push_back(key);
    const ClassDef& c = classes_.get(relationship.member_class);
    bool at_once = named.size() > 1 && parent.stored();
    if (at_once) {
        const auto [first, last] = std::minmax_element(named.begin(), named.end(), by_collation);
        // A member's id is its parent's and its key: every member of one parent belongs to the
        // parent's company (its document's, or the id's first part), asked once for all of them.
        // Another company's are each answered as nothing, on the way one by one.
        at_once = !foreign(c, parent.id_ + "||" + *first);
        if (at_once) read.members = read_stored_members(m_.store(), c, parent.id_, *first, *last);
    }
    // Written straight from the members, as they are held.
    std::vector<std::string_view> names;
    names.reserve(c.properties.size());
    for (const PropertyDef& p : c.properties) names.push_back(p.name);
    wire::Members reply;
    wire::MembersWriter out(reply.encoded, names, static_cast<std::uint32_t>(keys.size()));
    std::vector<std::string_view> own;
    for (const std::string& key : keys) {
        const Object* m = member(parent, c, key, at_once ? &read : nullptr);
        if (!m) {
            out.nothing();
            continue;
        }
        const std::vector<PropertyDef>& properties = m->class_->properties;
        if (m->class_ == &c) {
            out.member(m->handle_, m->class_->name, m->id_);
        } else {
            own.clear();
            for (const PropertyDef& p : properties) own.push_back(p.name);
            out.member(m->handle_, m->class_->name, m->id_, own);
        }
        const bool hide = hidden(*m);
        for (std::size_t i = 0; i < properties.size(); ++i)
            if (hide) out.empty();
            else put_m(out, properties[i].type, m->values_[i]);
    }
    out.finish();
    return reply;
}

// The key comes from the member's key property, or is the next whole number; a key that a
// member of this parent already has is refused, so that two inserts never overwrite each other.
wire::Message ObjectSession::serve(const wire::RelationshipInsert& r) {
    auto [parent, relationship] = parent_of(r.parent, r.relationship);
    std::shared_ptr<Object> m = shared(r.member);
    if (!same_name(m->class_->name, relationship.member_class))
        throw ObjectError(bad_arguments, "a " + m->class_->name + " cannot be a member of " +
                                             parent.class_->name + "." + relationship.name);
    const std::size_t ri =
        static_cast<std::size_t>(&relationship - parent.class_->relationships.data());
    const bool already = std::any_of(parent.inserted_.begin(), parent.inserted_.end(),
                                     [&](const Object::Inserted& in) { return in.member == m; });
    if (m->stored()) {
        if (!parent.stored() || !m->id_.starts_with(parent.id_ + "||"))
            throw ObjectError(bad_arguments, m->class_->name + " " + m->id_ + " belongs to another parent");
    } else if (!already) {
        const std::vector<std::string> existing = keys(parent, relationship);
        std::string key = relationship.key_property.empty() ? std::string() : m->get(relationship.key_property);
        // The key is the member's last subscript: one part of its id, read the same from either
        // end of the id (no "|" at its ends), and a number in one form when the key is a number.
        const bool number_key = !key.empty() && m->class_->properties[m->class_->property_index(
                                                     relationship.key_property)].type == Type::Number;
        if (key.find("||") != std::string::npos || key.starts_with('|') || key.ends_with('|') ||
            (number_key && !store::is_canonical_number(key)))
            throw ObjectError(bad_arguments, "a key of " + parent.class_->name + "." + relationship.name +
                                                 " is one value, " +
                                                 (number_key ? "a number as M writes it" : "without \"|\" at its ends or \"||\"") +
                                                 ": " + key);
        if (key.empty()) {
            mumps::Number last;
            for (const std::string& k : existing)
                if (store::is_canonical_number(k))
                    if (const auto n = mumps::Number::parse(k); n.compare(last) > 0) last = n;
            key = (last.truncated() + mumps::Number::from_int(1)).to_string();
        } else if (std::binary_search(existing.begin(), existing.end(), key, by_collation)) {
            throw ObjectError(bad_arguments, parent.class_->name + "." + relationship.name +
                                                 " already has a member with key " + key);
        }
        m->key_ = key;
        if (!relationship.key_property.empty()) m->set(relationship.key_property, key);
        m->parent_ = shared(r.parent);
        parent.inserted_.push_back({ri, m});
    }
    return wire::CallReply{wire::Value::empty(), {}, {state_of(*m), state_of(parent)}};
}

}  // namespace orbisk::objects

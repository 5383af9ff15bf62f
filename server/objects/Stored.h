#pragma once
// Objects read and written straight from their globals by their class's layout, outside any
// session's open objects: for methods that work on objects the client has not opened, so that
// nothing stays open in the session and nothing cached goes stale. The session's own loads and
// saves go through the same two calls.

#include "Class.h"
#include "Object.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbisk::objects {

// The stored object of that id; nullopt when none is stored.
std::optional<Object> read_stored(store::Connection& store, const ClassDef& c, std::string_view id);

// The stored members of a relationship of the parent with that id whose keys lie from first to
// last (both included; both empty: every member), with their keys, in M collation of the keys,
// read by one range scan: what read_stored gives for each of those keys. With `only` (a flag by
// property index) the other properties stay empty: such an object is for reading, never for
// write_stored.
std::vector<std::pair<std::string, Object>> read_stored_members(store::Connection& store, const ClassDef& member,
                                                                std::string_view parent_id, std::string_view first,
                                                                std::string_view last,
                                                                const std::vector<bool>* only = nullptr);

// An object not yet stored, every property empty, that write_stored stores under that id.
Object fresh_object(const ClassDef& c, std::string id);

// Writes every property's node that changes, keeping the pieces no property names. The object's
// own node is always stored: it marks the object as stored. No hook runs.
void write_stored(store::Connection& store, const Object& o);

}  // namespace orbisk::objects

#pragma once
// The order-preserving key of a global node: memcmp order of two keys is M
// collation of the nodes, and the keys of a node's subtree directly follow the
// node's own key. docs/store.md describes the bytes.

#include "Store.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbisk::store::key {

// No encoded subscript begins with this byte, so the subtree of a node with key
// P is the key range (P, P + kSubtreeEnd).
inline constexpr char kSubtreeEnd = '\xff';

// The global name, terminated; throws StoreError for an empty name or one holding byte 0.
void append_name(std::string& out, std::string_view global);
void append_subscript(std::string& out, std::string_view subscript);
std::string encode(std::string_view global, const Subscripts& subs);

// Decodes the subscript that starts at pos and moves pos past it.
// Throws StoreError when the bytes are not an encoded subscript.
std::string decode_subscript(std::string_view key, std::size_t& pos);
// The same into out, whose room is used again.
void decode_subscript_into(std::string& out, std::string_view key, std::size_t& pos);
// Moves pos past the subscript that starts there without decoding it.
void skip_subscript(std::string_view key, std::size_t& pos);
// The subscript that starts at pos as a whole number of at most 18 digits, read from its bytes
// without its text: true, with n, and pos moved past it. False for any other subscript (pos
// unchanged).
bool whole_number(std::string_view key, std::size_t& pos, std::int64_t& n);

}  // namespace orbisk::store::key

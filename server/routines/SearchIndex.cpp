/*
 * Keeps the ^%SU search index in step with the article (^AA) and partner (^B) records, and reads
 * it back one key range at a time. index_article and index_partner read the current record and
 * pass its new key, or none, to refile. refile uses the "N" node as a back-pointer to delete the
 * entry under the old key before filing the new one, so a record stays under one key as long as
 * that node is kept. walk steps with order through the keys that begin with the blank-prefixed
 * text and through the numbers under each key, resuming from a Position that the caller keeps.
 */
#include "SearchIndex.h"


namespace orbisk::routines::search {

namespace {

const std::string global(index_global);
constexpr std::string_view delimiter = "`";


// Moves the entry of (kind, nr) from its old key to new_key ("" for none) with the given value.
void refile(store::Connection& store, const std::string& firma, const std::string& kind,
            const std::string& nr, const std::optional<std::string>& new_key, const std::string& value) {
    const store::Subscripts filed{firma, "N", kind, nr};
    // The old entry goes first, so a changed key moves the record. For example, " ALT" followed by
    // " NEU" leaves only {firma,"A"," NEU",nr}. An unchanged key is killed and then written again
    // with the new value.
    if (std::optional<std::string> old_key = store.get(global, filed))
        store.kill(global, {firma, kind, *old_key, nr});
    if (!new_key) {
        store.kill(global, filed);
        return;
    }
    store.set(global, {firma, kind, *new_key, nr}, value);
    store.set(global, filed, *new_key);
}

}  // namespace

// "12" becomes " 12", a string subscript. Byte order then files it after " 1" and before " 120"
// and " 13", so every key that starts with "12" sits in one contiguous run.
std::string key_subscript(std::string_view search_key) { return " " + std::string(search_key); }

std::string field(std::string_view record, int n) {
    for (; n > 1; --n) {
        std::size_t at = record.find(delimiter);
        if (at == std::string_view::npos) return {};
        record.remove_prefix(at + 1);
    }
    return std::string(record.substr(0, record.find(delimiter)));
}

void index_article(store::Connection& store, std::string_view firma, std::string_view anr) {
    const std::string f(firma), nr(anr);
    std::optional<std::string> part1 = store.get("AA", {f, nr, "1"});
    if (!part1) {
        refile(store, f, "A", nr, std::nullopt, "");
        return;
    }
    const std::string part2 = store.get("AA", {f, nr, "2"}).value_or("");
    // The value is built in ArticleField order: description (part 1 field 7), department (part 2
    // field 9), main group (part 1 field 3), sub-group (part 1 field 4), supplier (part 2 field
    // 1), active (part 1 field 6) and listing (part 1 field 19). A missing part 2 leaves
    // department and supplier empty.
    std::string value = field(*part1, 7);
    for (std::string part : {field(part2, 9), field(*part1, 3), field(*part1, 4), field(part2, 1),
                             field(*part1, 6), field(*part1, 19)}) {
        value += delimiter;
        value += part;
    }
    refile(store, f, "A", nr, key_subscript(field(*part1, 2)), value);
}

void index_partner(store::Connection& store, std::string_view firma, std::string_view kind,
                   std::string_view nr) {
    const std::string f(firma), k(kind), n(nr);
    std::optional<std::string> record = store.get("B", {f, k, n, "1"});
    refile(store, f, k, n, record ? std::optional(key_subscript(field(*record, 1))) : std::nullopt, "");
}

void walk(store::Connection& store, std::string_view firma, std::string_view kind,
          std::string_view text, const Position& after,
          const std::function<bool(const Position&)>& visit) {
    const std::string f(firma), k(kind), prefix = key_subscript(text);
    Position at = after;
    // With no position yet, the prefix itself is used if it is a key (a text equal to a whole
    // key), otherwise the next key after it.
    if (at.key.empty()) {
        // The first key at or after the prefix.
        at.key = store.data(global, {f, k, prefix}) ? prefix : store.order(global, {f, k, prefix}, 1);
        at.nr.clear();
    }
    // Byte order keeps every key that begins with the prefix together, so the first key without it
    // ends the range. An empty key from order ends it too.
    while (!at.key.empty() && at.key.starts_with(prefix)) {
        for (;;) {
            at.nr = store.order(global, {f, k, at.key, at.nr}, 1);
            if (at.nr.empty()) break;
            // Returning here leaves at on the entry just visited, so a caller that keeps it
            // resumes after that entry, because order starts from at.nr.
            if (!visit(at)) return;
        }
        at.key = store.order(global, {f, k, at.key}, 1);
    }
}

std::string article_entry(store::Connection& store, std::string_view firma, const Position& at) {
    return store.get(global, {std::string(firma), "A", at.key, at.nr}).value_or("");
}

}  // namespace orbisk::routines::search

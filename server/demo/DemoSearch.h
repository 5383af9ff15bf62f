#pragma once
// Internal: the demo's master data that the searches read: articles with their groups,
// departments, types and EANs; suppliers and customers with their collective accounts and groups.
// Written by write_demo_data, inside its transaction.

#include "Fields.h"
#include "server/store/Store.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orbisk::demo {

// The companies of the demo data and how many articles each gets for a given size (the size is
// company 1's article count, at most 100,000; suppliers and customers are scaled from it).
inline constexpr std::string_view demo_companies[] = {"1", "2"};
inline constexpr int max_articles = 100000;
inline int scaled_size(int size) { return size < 0 ? 0 : size > max_articles ? max_articles : size; }
inline int supplier_count(int size) { return scaled_size(size) / 50 > 20 ? scaled_size(size) / 50 : 20; }
inline constexpr int first_supplier = 70001;  // suppliers are numbered from here
inline int article_count(std::string_view firma, int size) {
    return firma == "1" ? scaled_size(size) : scaled_size(size) / 10 + 10;
}

void write_articles(store::Connection& c, std::string_view firma, int count);
void write_partners(store::Connection& c, std::string_view firma, int size);
// The position editor's articles from 900001 (every unit and factor combination).
void write_position_articles(store::Connection& c, std::string_view firma);

// A fixed-seed generator, so that every run writes the same data.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // 0 <= result < bound
    int below(int bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(bound));
    }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(static_cast<int>(N))]; }

private:
    std::uint64_t state_;
};

// The search-key form of a 7-bit text: upper case, with the German letters written
// AE, OE, UE, SS; cut to max_length.
std::string search_key(std::string_view seven_bit, std::size_t max_length = 18);

}  // namespace orbisk::demo

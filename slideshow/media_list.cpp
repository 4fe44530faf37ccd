#include "media_list.h"

#include "platform/file.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

namespace {

// With no two keys equal, the selection sort's permutation is just the sorted order, which a plain
// sort of the positions finds in far fewer comparisons (names in a folder or tree never repeat).
// `order` compares two entries three-way. False, with nothing moved, on the first equal keys met.
template <typename Order>
bool SortDistinctKeys(std::vector<MediaEntry>& entries, Order order)
{
    struct EqualKeys {};
    const std::size_t n = entries.size();
    std::vector<std::uint32_t> positions(n);
    std::iota(positions.begin(), positions.end(), 0u);
    try {
        std::sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int c = order(entries[a], entries[b]);
            // A sort compares every two neighbours of its result, so equal keys are met here.
            if (c == 0 && a != b) throw EqualKeys{};
            return c < 0;
        });
    } catch (const EqualKeys&) {
        return false;
    }
    for (std::size_t i = 1; i < n; ++i)
        if (order(entries[positions[i - 1]], entries[positions[i]]) >= 0) return false;
    // Position i takes the entry at positions[i]: each cycle of the permutation is followed once.
    for (std::size_t i = 0; i < n; ++i) {
        if (positions[i] == i) continue;
        MediaEntry first = std::move(entries[i]);
        std::size_t j = i;
        while (positions[j] != i) {
            const std::size_t from = positions[j];
            entries[j] = std::move(entries[from]);
            positions[j] = static_cast<std::uint32_t>(j);
            j = from;
        }
        entries[j] = std::move(first);
        positions[j] = static_cast<std::uint32_t>(j);
    }
    return true;
}

// Replays a selection sort with a tournament tree over the positions: each inner node holds the
// position of the first smallest entry below it, so the first minimum of the unsorted tail and the
// effect of each exchange cost O(log n) comparisons instead of O(n).
template <typename Order>
void ReplaySelectionSort(std::vector<MediaEntry>& entries, Order order)
{
    const std::size_t n = entries.size();
    if (n < 2 || n > UINT32_MAX || SortDistinctKeys(entries, order)) return;
    auto less = [&](const MediaEntry& a, const MediaEntry& b) { return order(a, b) < 0; };
    std::size_t leaves = 1;
    while (leaves < n) leaves <<= 1;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tree(2 * leaves, kNone);

    // The left child covers the lower positions, so on equal keys it wins: the first minimum.
    auto better = [&](std::size_t a, std::size_t b) {
        if (a == kNone) return b;
        if (b == kNone) return a;
        return less(entries[b], entries[a]) ? b : a;
    };
    auto refresh = [&](std::size_t leaf) {
        for (std::size_t node = (leaf + leaves) >> 1; node >= 1; node >>= 1)
            tree[node] = better(tree[2 * node], tree[2 * node + 1]);
    };

    for (std::size_t i = 0; i < n; ++i) tree[leaves + i] = i;
    for (std::size_t node = leaves - 1; node >= 1; --node)
        tree[node] = better(tree[2 * node], tree[2 * node + 1]);

    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t m = tree[1];
        // Position i is final after this step: take it out of the tournament.
        tree[leaves + i] = kNone;
        if (m != i) {
            std::swap(entries[i], entries[m]);
            refresh(m);  // position m now holds the entry that was at i
        }
        refresh(i);
    }
}

// Three-way comparisons: negative, zero or positive as `a` comes before, beside or after `b`.
int NameOrder(const MediaEntry& a, const MediaEntry& b, platform::text::CodePage cp)
{
    return platform::text::Compare(a.name, b.name, cp);
}

int DateOrder(const MediaEntry& a, const MediaEntry& b)
{
    return a.lastWriteTime < b.lastWriteTime ? -1 : a.lastWriteTime > b.lastWriteTime ? 1 : 0;
}

template <typename Order>
void PlainSelectionSort(std::vector<MediaEntry>& entries, Order order)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t m = i;
        for (std::size_t j = i; j < entries.size(); ++j)
            if (order(entries[j], entries[m]) < 0) m = j;
        std::swap(entries[i], entries[m]);
    }
}

}  // namespace

void SortByName(MediaList& list, platform::text::CodePage cp)
{
    ReplaySelectionSort(list.entries, [cp](const MediaEntry& a, const MediaEntry& b) { return NameOrder(a, b, cp); });
}

void SortByDate(MediaList& list) { ReplaySelectionSort(list.entries, DateOrder); }

void SelectionSortByName(MediaList& list, platform::text::CodePage cp)
{
    PlainSelectionSort(list.entries, [cp](const MediaEntry& a, const MediaEntry& b) { return NameOrder(a, b, cp); });
}

void SelectionSortByDate(MediaList& list) { PlainSelectionSort(list.entries, DateOrder); }

std::string_view FileNameOf(std::string_view name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool ListMediaFolder(const std::string& folder, bool subFolders, std::vector<platform::file::DirEntry>& found,
                     bool times)
{
    if (!subFolders) return platform::file::ReadFolder(folder, found);
    return platform::file::ReadFolderTree(folder, kMaxFolderDepth, times, found);
}

std::int32_t ScanListing(MediaList& list, const std::vector<platform::file::DirEntry>& found,
                         std::string_view patterns, std::int32_t order, platform::text::CodePage cp)
{
    list.entries.clear();
    std::vector<std::string_view> names;
    names.reserve(found.size());
    for (const platform::file::DirEntry& e : found) names.push_back(FileNameOf(e.name));
    // One pass over the folder serves every pattern: the entries come pattern by pattern, each in
    // the folder's own order, as one search per pattern would give them.
    for (const std::string& pattern : platform::text::Split(patterns, ';', cp))
        for (std::size_t i = 0; i < found.size(); ++i)
            if (platform::file::MatchPattern(pattern, names[i]))
                list.entries.push_back(MediaEntry{found[i].name, found[i].lastWriteTime});
    if (order == kOrderByDate) SortByDate(list);
    else if (order == kOrderByName) SortByName(list, cp);
    return list.count();
}

std::int32_t ScanFolder(MediaList& list, const std::string& folder, std::string_view patterns,
                        std::int32_t order, platform::text::CodePage cp)
{
    list.entries.clear();
    std::vector<platform::file::DirEntry> found;
    if (!ListMediaFolder(folder, false, found)) return 0;
    return ScanListing(list, found, patterns, order, cp);
}

#include "media_list.h"

#include "platform/file.h"

#include <utility>

namespace {

// Replays a selection sort with a tournament tree over the positions: each inner node holds the
// position of the first smallest entry below it, so the first minimum of the unsorted tail and the
// effect of each exchange cost O(log n) comparisons instead of O(n).
template <typename Less>
void ReplaySelectionSort(std::vector<MediaEntry>& entries, Less less)
{
    const std::size_t n = entries.size();
    if (n < 2) return;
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

bool NameLess(const MediaEntry& a, const MediaEntry& b, platform::text::CodePage cp)
{
    return platform::text::Compare(a.name, b.name, cp) < 0;
}

bool DateLess(const MediaEntry& a, const MediaEntry& b) { return a.lastWriteTime < b.lastWriteTime; }

template <typename Less>
void PlainSelectionSort(std::vector<MediaEntry>& entries, Less less)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t m = i;
        for (std::size_t j = i; j < entries.size(); ++j)
            if (less(entries[j], entries[m])) m = j;
        std::swap(entries[i], entries[m]);
    }
}

}  // namespace

void SortByName(MediaList& list, platform::text::CodePage cp)
{
    ReplaySelectionSort(list.entries, [cp](const MediaEntry& a, const MediaEntry& b) { return NameLess(a, b, cp); });
}

void SortByDate(MediaList& list) { ReplaySelectionSort(list.entries, DateLess); }

void SelectionSortByName(MediaList& list, platform::text::CodePage cp)
{
    PlainSelectionSort(list.entries, [cp](const MediaEntry& a, const MediaEntry& b) { return NameLess(a, b, cp); });
}

void SelectionSortByDate(MediaList& list) { PlainSelectionSort(list.entries, DateLess); }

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

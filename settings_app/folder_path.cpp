#include "folder_path.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace text = platform::text;

std::optional<std::size_t> FindLastSeparator(std::string_view path, text::CodePage cp)
{
    std::size_t back = text::FindLast(path, '\\', cp);
    std::size_t slash = text::FindLast(path, '/', cp);
    if (back != std::string_view::npos && slash != std::string_view::npos) return back > slash ? back : slash;
    if (back != std::string_view::npos) return back;
    if (slash != std::string_view::npos) return slash;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return 1;
    return std::nullopt;
}

void NormalizeFolderPath(std::string& path)
{
    // Nothing to resolve: the chooser then opens at its own default.
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return;
    std::string normal = full.lexically_normal().string();

    // The dialog's texts are UTF-8, whatever the locale says.
    std::optional<std::size_t> sep = FindLastSeparator(normal, text::CodePage::Utf8);
    // Position 0 is the root "/" and keeps its separator.
    if (sep && *sep + 1 == normal.size() && *sep > 0) normal.erase(*sep);
    path = std::move(normal);
}

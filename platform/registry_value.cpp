// The DWORD layout the registry uses, the same for every store.
#include "registry.h"

namespace platform::registry {

Value DwordValue(std::uint32_t number)
{
    Value value;
    value.type = ValueType::Dword;
    // Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    value.bytes = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                   static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    return value;
}

std::optional<std::uint32_t> AsDword(const Value& value)
{
    // The length check also keeps the four indexes below in range.
    if (value.type != ValueType::Dword || value.bytes.size() != 4) return std::nullopt;
    return value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
           (static_cast<std::uint32_t>(value.bytes[3]) << 24);
}

}  // namespace platform::registry

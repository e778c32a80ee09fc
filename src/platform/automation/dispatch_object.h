#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform::automation {

using DISPID = std::int32_t;

// How a member is called; only methods are supported.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;

// The kinds of value that cross the layer, with the numbers their automation types carry.
enum VarType : std::uint16_t
{
    VT_EMPTY = 0, // no value (a method without result)
    VT_I4 = 3,    // a 32-bit signed integer
    VT_BSTR = 8,  // a string
};

// A parameter description lists one kind per argument.
inline constexpr VarType VTS_I4 = VT_I4;
inline constexpr VarType VTS_BSTR = VT_BSTR;

// An argument or a result. The alternatives are in the order of nothing, integer, string.
using Variant = std::variant<std::monostate, std::int32_t, std::u16string>;

VarType typeOf(const Variant& value);

// What an automation object offers: calls by member number.
class DispatchObject
{
public:
    virtual ~DispatchObject() = default;
    // Runs `member` with `args` (already checked against the caller's parameter description) and returns
    // its result, or throws AutomationException.
    virtual Variant Invoke(DISPID member, std::uint16_t flags, const std::vector<Variant>& args) = 0;
};

} // namespace platform::automation

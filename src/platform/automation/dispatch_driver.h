#pragma once

// Automation by member number: objects found by their ProgID (object_registry.h) and driven through
// COleDispatchDriver, one call at a time on the thread that owns the windows.
//
//     COleDispatchDriver driver;
//     driver.CreateDispatch(u"THUNDERAGENT.Agent"); // false, and an empty driver, when it cannot be made
//     driver.InvokeHelper(3, DISPATCH_METHOD, VT_I4, {});
//
// A driver that holds no object returns at once from every call. A call that the object refuses throws
// AutomationException, which callers let travel to the top of their command handler.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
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

// Error codes of the layer, in the numbering the automation errors have.
inline constexpr std::int32_t DISP_E_MEMBERNOTFOUND = static_cast<std::int32_t>(0x80020003u);
inline constexpr std::int32_t DISP_E_TYPEMISMATCH = static_cast<std::int32_t>(0x80020005u);
inline constexpr std::int32_t DISP_E_EXCEPTION = static_cast<std::int32_t>(0x80020009u);
inline constexpr std::int32_t DISP_E_BADPARAMCOUNT = static_cast<std::int32_t>(0x8002000Eu);

// A failed call. The description is shown to the user as it stands, so an object must never put a
// credential into it.
class AutomationException : public std::exception
{
public:
    AutomationException(std::int32_t code, std::u16string description);
    std::int32_t code() const { return m_code; }
    const std::u16string& description() const { return m_description; }
    // The description in UTF-8.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::int32_t m_code;
    std::u16string m_description;
    std::string m_what;
};

// What an automation object offers: calls by member number.
class DispatchObject
{
public:
    virtual ~DispatchObject() = default;
    // Runs `member` with `args` (already checked against the caller's parameter description) and returns
    // its result, or throws AutomationException.
    virtual Variant Invoke(DISPID member, std::uint16_t flags, const std::vector<Variant>& args) = 0;
};

class COleDispatchDriver
{
public:
    COleDispatchDriver() = default;
    ~COleDispatchDriver() { ReleaseDispatch(); }
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

    // Creates the object registered under `progId` and holds it. False, holding nothing, when no object
    // is registered under that name or the object cannot be made.
    bool CreateDispatch(std::u16string_view progId);
    void AttachDispatch(std::shared_ptr<DispatchObject> object);
    void ReleaseDispatch() { m_lpDispatch.reset(); }
    DispatchObject* dispatch() const { return m_lpDispatch.get(); }

    // Calls `member`. `params` describes the arguments, one kind each, and `args` must match it in
    // number and kind; the result is converted to `returnType` (VT_EMPTY: dropped). Without an object
    // it returns an empty value at once. Throws AutomationException when the call fails.
    Variant InvokeHelper(DISPID member, std::uint16_t flags, VarType returnType,
                         std::initializer_list<VarType> params, std::vector<Variant> args);

private:
    std::shared_ptr<DispatchObject> m_lpDispatch;
};

} // namespace platform::automation

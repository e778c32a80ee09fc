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

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/automation/automation_exception.h"
#include "platform/automation/dispatch_object.h"

namespace platform::automation {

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
    void ReleaseDispatch() { m_lpDispatch.reset(); }

    // Calls `member`. `params` describes the arguments, one kind each, and `args` must match it in
    // number and kind; the result is converted to `returnType` (VT_EMPTY: dropped). Without an object
    // it returns an empty value at once. Throws AutomationException when the call fails.
    Variant InvokeHelper(DISPID member, std::uint16_t flags, VarType returnType,
                         std::initializer_list<VarType> params, std::vector<Variant> args);

private:
    std::shared_ptr<DispatchObject> m_lpDispatch;
};

} // namespace platform::automation

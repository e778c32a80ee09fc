/*
 * Holds one automation object and guards each call to it on both sides: the arguments are checked
 * against the caller's description before Invoke, the kind of the result after it. A mismatch
 * throws AutomationException, while an empty driver returns an empty value before any check.
 */
#include "platform/automation/dispatch_driver.h"

#include <QCoreApplication>

#include "platform/automation/object_registry.h"

namespace platform::automation {

bool COleDispatchDriver::CreateDispatch(std::u16string_view progId)
{
    // Released before the lookup, so a failed creation leaves the driver empty, not holding the
    // earlier object.
    ReleaseDispatch();
    m_lpDispatch = CreateObject(progId);
    return m_lpDispatch != nullptr;
}

Variant COleDispatchDriver::InvokeHelper(DISPID member, std::uint16_t flags, VarType returnType,
                                         std::initializer_list<VarType> params, std::vector<Variant> args)
{
    if (!m_lpDispatch)
        return {};
    // The count is checked first because the loop below indexes args once per entry of params.
    if (params.size() != args.size())
        throw AutomationException(
            DISP_E_BADPARAMCOUNT,
            QCoreApplication::translate("COleDispatchDriver", "自动化调用的参数个数不对。").toStdU16String());
    std::size_t i = 0;
    for (VarType kind : params) {
        if (typeOf(args[i++]) != kind)
            throw AutomationException(
                DISP_E_TYPEMISMATCH,
                QCoreApplication::translate("COleDispatchDriver", "自动化调用的参数类型不对。")
                    .toStdU16String());
    }
    // Keeps the object alive through the call even if the call ends up releasing the driver.
    const std::shared_ptr<DispatchObject> object = m_lpDispatch;
    Variant result = object->Invoke(member, flags, args);
    // VT_EMPTY drops whatever came back, so a method returning 0 may be called for its effect
    // alone.
    if (returnType == VT_EMPTY)
        return {};
    if (typeOf(result) != returnType)
        throw AutomationException(
            DISP_E_TYPEMISMATCH,
            QCoreApplication::translate("COleDispatchDriver", "自动化调用的返回值类型不对。")
                .toStdU16String());
    return result;
}

} // namespace platform::automation

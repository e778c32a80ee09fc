/*
 * Tells a Variant's kind from its index, so the cases must follow the alternatives' order.
 */
#include "platform/automation/dispatch_object.h"

namespace platform::automation {

VarType typeOf(const Variant& value)
{
    switch (value.index()) {
    case 1:
        return VT_I4;
    case 2:
        return VT_BSTR;
    default:
        return VT_EMPTY;
    }
}

} // namespace platform::automation

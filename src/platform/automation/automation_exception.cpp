/*
 * Stores the error code and description; m_what is made from m_description, which must therefore
 * stay declared first.
 */
#include "platform/automation/automation_exception.h"

#include <QString>

namespace platform::automation {

AutomationException::AutomationException(std::int32_t code, std::u16string description)
    : m_code(code), m_description(std::move(description)),
      m_what(QString::fromStdU16String(m_description).toStdString())
{}

} // namespace platform::automation

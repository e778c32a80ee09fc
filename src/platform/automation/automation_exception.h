#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace platform::automation {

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

} // namespace platform::automation

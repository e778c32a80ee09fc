#pragma once

#include "platform/ui/dialog_template.h"

namespace res {

// The table of dialog `id` (one of the IDD_ numbers); aborts on an unknown number, which is a
// programming error.
const platform::ui::DialogTemplate& dialogTemplate(int id);

} // namespace res

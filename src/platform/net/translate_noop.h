#pragma once

// Marks a text that the user reads for translation, in code that does not use Qt. The translation
// update step (target tolvane_lupdate) reads TOLVANE_TRANSLATE_NOOP as Qt's QT_TRANSLATE_NOOP, so the
// text lands in the translation sources under `context`. The macro is the text itself, UTF-8 in the
// interface's own language (Chinese); the UI shows QCoreApplication::translate(context, text).
#define TOLVANE_TRANSLATE_NOOP(context, text) text

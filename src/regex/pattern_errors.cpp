// The reasons a pattern does not compile, in the words the user reads.

#include "platform/net/translate_noop.h"
#include "regex/pattern_program.h"

// Maps each compile error to a fixed text through one switch, keeping no state. Ok gives null, so
// a caller has to test the result before using it as a string.
const char* PatternErrorReason(PatternError error)
{
    // Without a default label, a compiler that warns about unhandled enumerators can point out an
    // error added without a text.
    switch (error) {
    case PatternError::Ok:
        return nullptr;
    case PatternError::OutOfMemory:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "表达式太大，内存不足。");
    case PatternError::MissingBrace:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“{”没有对应的“}”。");
    case PatternError::MissingParen:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“(”没有对应的“)”。");
    case PatternError::MissingBracket:
        // One text serves two mistakes, a set that is never closed and a "-" with no upper end, so
        // it has to name both.
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "字符集合没有以“]”结束，或其中的“-”缺少范围的终点。");
    case PatternError::BadAbbreviation:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "无法展开反斜杠缩写。");
    case PatternError::EmptyClass:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "字符集合“[]”或“[^]”是空的。");
    case PatternError::UnknownGroup:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "反向引用的编号没有对应在它之前出现的“{”组。");
    case PatternError::BadRange:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "字符范围的终点小于起点。");
    case PatternError::RepeatOfEmpty:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“*”或“+”重复的内容可以匹配空文本。");
    case PatternError::NullPattern:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "没有给出表达式。");
    case PatternError::NothingToRepeat:
        return TOLVANE_TRANSLATE_NOOP("PatternErrors", "“*”、“+”或“?”前面没有可以重复的内容。");
    }
    // Reached only by a value that no case names; the result is null as for Ok, so null alone does
    // not prove success.
    return nullptr;
}

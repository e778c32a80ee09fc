#include "regex/pattern_diagnosis.h"

#include <boost/xpressive/regex_constants.hpp>

#include "platform/net/translate_noop.h"
#include "regex/pattern_program.h"
#include "regex/regexp_strategy.h"

namespace {

namespace rc = boost::xpressive::regex_constants;

constexpr char kMissingParen[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "圆括号 ( ) 不配对");
constexpr char kMissingBracket[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "方括号 [ ] 不配对");
constexpr char kMissingBrace[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "花括号 { } 不配对");
constexpr char kBadEscape[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "反斜杠后的字符无效");
constexpr char kBadRange[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "字符范围无效：起点大于终点");
constexpr char kBadRepeat[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "重复符号前面没有可以重复的内容");
constexpr char kRepeatOfEmpty[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "重复了可能为空的内容");
constexpr char kBadCount[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "花括号中的重复次数无效");
constexpr char kUnknownGroup[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "引用了不存在的分组");
constexpr char kEmptyClass[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "字符集 [] 是空的");
constexpr char kBadClassName[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "字符类的名称无效");
constexpr char kTooLarge[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "表达式太大或太复杂");
constexpr char kInvalid[] = TOLVANE_TRANSLATE_NOOP("PatternErrors", "表达式无效");

// Patterns longer than this are not looked through for the place of the mistake: each beginning of the
// pattern is compiled once, so the work grows with the square of the length. Xpressive's compiler needs
// some hundreds of bytes of stack per nesting level, which keeps this many well within any thread's.
constexpr std::size_t kLongestProbed = 1024;

const char* atlRefusal(const std::u16string& pattern)
{
    PatternProgram program;
    switch (program.Compile(pattern.c_str(), true)) {
    case PatternError::Ok:
        return nullptr;
    case PatternError::OutOfMemory:
        return kTooLarge;
    case PatternError::MissingBrace:
        return kMissingBrace;
    case PatternError::MissingParen:
        return kMissingParen;
    case PatternError::MissingBracket:
        return kMissingBracket;
    case PatternError::BadAbbreviation:
        return kBadEscape;
    case PatternError::EmptyClass:
        return kEmptyClass;
    case PatternError::UnknownGroup:
        return kUnknownGroup;
    case PatternError::BadRange:
        return kBadRange;
    case PatternError::RepeatOfEmpty:
        return kRepeatOfEmpty;
    case PatternError::NullPattern:
        break;
    }
    return kInvalid;
}

const char* boostRefusal(const std::u16string& pattern)
{
    const int code = CRegExpBoost::CompileError(pattern);
    if (code < 0)
        return nullptr;
    switch (static_cast<rc::error_type>(code)) {
    case rc::error_paren:
        return kMissingParen;
    case rc::error_brack:
        return kMissingBracket;
    case rc::error_brace:
        return kMissingBrace;
    case rc::error_escape:
        return kBadEscape;
    case rc::error_range:
        return kBadRange;
    case rc::error_badrepeat:
        return kBadRepeat;
    case rc::error_badbrace:
        return kBadCount;
    case rc::error_subreg:
    case rc::error_badref:
    case rc::error_badmark:
        return kUnknownGroup;
    case rc::error_collate:
    case rc::error_ctype:
        return kBadClassName;
    case rc::error_space:
    case rc::error_complexity:
    case rc::error_stack:
        return kTooLarge;
    default:
        return kInvalid;
    }
}

} // namespace

PatternDiagnosis DiagnosePattern(int engineValue, const std::u16string& pattern)
{
    const char* (*refusal)(const std::u16string&) = nullptr;
    if (engineValue == kEngineATL)
        refusal = atlRefusal;
    else if (engineValue == kEngineBoost)
        refusal = boostRefusal;
    if (refusal == nullptr)
        return {false, kInvalid, PatternDiagnosis::npos};
    if (pattern.size() > kLongestProbed) {
        // Xpressive's compiler recurses with the pattern's nesting, so a long pattern is compiled only
        // where the strategy compiles it, on a stack of its own: whether it is refused, not why.
        if (engineValue == kEngineATL) {
            const char* reason = atlRefusal(pattern);
            return {reason == nullptr, reason, PatternDiagnosis::npos};
        }
        CRegExpBoost boost;
        MatchResultList none;
        if (boost.Search(pattern, std::u16string(), none))
            return {};
        return {false, boost.lastEnd() == SearchEnd::TooComplex ? kTooLarge : kInvalid,
                PatternDiagnosis::npos};
    }
    PatternDiagnosis diagnosis;
    diagnosis.reason = refusal(pattern);
    if (diagnosis.reason == nullptr)
        return diagnosis;
    diagnosis.accepted = false;
    // The longest beginning the engine takes; the empty pattern is always taken.
    std::size_t taken = pattern.size();
    while (taken > 0 && refusal(pattern.substr(0, --taken)) != nullptr) {
    }
    diagnosis.position = taken;
    return diagnosis;
}

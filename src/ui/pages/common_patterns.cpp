#include "ui/pages/common_patterns.h"

#include <QCoreApplication>
#include <QSettings>

#include "regex/regexp_strategy.h"

namespace {

constexpr const char* kContext = "CUIRegExpress";

// Where the user's patterns are kept: one array in a group of its own, so that other settings of the
// program never meet it.
constexpr const char* kGroup = "patterns";
constexpr const char* kArray = "user";
// A store edited by hand, or damaged, cannot make the dialog build an endless list.
constexpr int kMostUserPatterns = 1000;

} // namespace

QString CommonPattern::formFor(int engineValue) const
{
    return engineValue == kEngineATL ? atl : boost;
}

// The MFC ATL forms are written in the built-in engine's own dialect: braces capture what is collected,
// the bar binds tighter than juxtaposition (so alternatives stand in groups), there is no counted
// repetition, "\d" is one digit and "\a" one ASCII letter or digit, "\n" a line break, and "!" looks
// ahead. The engine cannot look behind and treats "^" as the place the search resumes, not a line start:
// where a Boost form starts at a line, the MFC ATL form starts after a line break.
const std::vector<BuiltInPattern>& builtInPatternTable()
{
    static const std::vector<BuiltInPattern> table{
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配常用的URL"), u"[a-zA-Z]+://[^\\s^\"]*",
         u"{[a-zA-Z]+://(!\\n[^ \\t^\"])*}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "http://, ftp:// 等都能匹配")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配Email地址"),
         u"\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*",
         u"{\\a+([\\-+._]\\a+)*@\\a+([\\-.]\\a+)*\\.\\a+}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "评注：tolvane@example.com")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "移动手机"),
         u"^0{0,1}(13[4-9]|147|15[0-2]|15[7-9]|18[278])[0-9]{8}",
         u"\\n{0?((13[4-9])|(147)|(15[0-2])|(15[7-9])|(18[278]))\\d\\d\\d\\d\\d\\d\\d\\d}",
         QT_TRANSLATE_NOOP("CUIRegExpress",
                           "134、135、136、137、138、139、147、150、151、152、157、158、159、182、187、188")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "电信手机"), u"^0{0,1}(133|153|180|189)[0-9]{8}",
         u"\\n{0?((133)|(153)|(180)|(189))\\d\\d\\d\\d\\d\\d\\d\\d}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "133、153、180、189")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "联通手机"), u"^0{0,1}(13[0-2]|15[56]|18[56])[0-9]{8}",
         u"\\n{0?((13[0-2])|(15[56])|(18[56]))\\d\\d\\d\\d\\d\\d\\d\\d}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "130、131、132、155、156、185、186")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配国内电话号码"), u"\\d{3}-\\d{8}|\\d{4}-\\d{7}",
         u"{(\\d\\d\\d-\\d\\d\\d\\d\\d\\d\\d\\d)|(\\d\\d\\d\\d-\\d\\d\\d\\d\\d\\d\\d)}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "匹配形式如 0511-4405222 或 021-87888822")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配腾讯QQ号"), u"[1-9][0-9]{4,}", u"{[1-9]\\d\\d\\d\\d+}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "腾讯QQ号从10000开始")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配中国邮政编码"), u"[1-9]\\d{5}(?!\\d)",
         u"{[1-9]\\d\\d\\d\\d\\d}!\\d", QT_TRANSLATE_NOOP("CUIRegExpress", "中国邮政编码为6位数字")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配身份证"), u"\\d{15}(\\d\\d[0-9xX])?",
         u"{\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d(\\d\\d[0-9xX])?}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "中国的身份证为15位或18位")},
        // One to three digits per part, and no digit right before or after the address.
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配ip地址"), u"(?<!\\d)\\d{1,3}(\\.\\d{1,3}){3}(?!\\d)",
         u"{\\d\\d?\\d?\\.\\d\\d?\\d?\\.\\d\\d?\\d?\\.\\d\\d?\\d?}!\\d",
         QT_TRANSLATE_NOOP("CUIRegExpress", "提取ip地址时有用")},
        // What the download button hands over: the address alone, without the attribute around it.
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配链接地址（href）"), u"(?<=href=[\"'])[^\"']+",
         u"href=[\"']{[^\"']+}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "<a href=\"…\"> 等的地址，如 /news/1.html")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配图片地址（src）"), u"(?<=src=[\"'])[^\"']+",
         u"src=[\"']{[^\"']+}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "<img src=\"…\"> 等的地址，如 /images/logo.png")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配邮件链接（mailto）"), u"(?<=mailto:)[^\"'?\\s>]+",
         u"mailto:{(!\\n[^\"'? \\t>])+}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "<a href=\"mailto:…\"> 中的 Email 地址")},
    };
    return table;
}

std::vector<CommonPattern> builtInPatterns()
{
    std::vector<CommonPattern> patterns;
    for (const BuiltInPattern& row : builtInPatternTable())
        patterns.push_back({QCoreApplication::translate(kContext, row.description),
                            QString::fromUtf16(row.boost), QString::fromUtf16(row.atl),
                            QCoreApplication::translate(kContext, row.remark)});
    return patterns;
}

std::vector<CommonPattern> loadUserPatterns(QSettings& settings)
{
    std::vector<CommonPattern> patterns;
    settings.beginGroup(QLatin1StringView(kGroup));
    const int count = std::min(settings.beginReadArray(QLatin1StringView(kArray)), kMostUserPatterns);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        CommonPattern p{settings.value("description").toString(), settings.value("boost").toString(),
                        settings.value("atl").toString(), settings.value("remark").toString()};
        if (!p.boost.isEmpty() || !p.atl.isEmpty())
            patterns.push_back(std::move(p));
    }
    settings.endArray();
    settings.endGroup();
    return patterns;
}

void saveUserPatterns(QSettings& settings, const std::vector<CommonPattern>& patterns)
{
    settings.beginGroup(QLatin1StringView(kGroup));
    // Written anew: a shorter list must not leave the old entries behind it.
    settings.remove(QLatin1StringView(kArray));
    settings.beginWriteArray(QLatin1StringView(kArray), static_cast<int>(patterns.size()));
    for (int i = 0; i < static_cast<int>(patterns.size()); ++i) {
        const CommonPattern& p = patterns[static_cast<std::size_t>(i)];
        settings.setArrayIndex(i);
        settings.setValue("description", p.description);
        settings.setValue("boost", p.boost);
        settings.setValue("atl", p.atl);
        settings.setValue("remark", p.remark);
    }
    settings.endArray();
    settings.endGroup();
    settings.sync();
}

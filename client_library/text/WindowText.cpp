/*
 * Upper-cases and checks window text one UTF-16 unit at a time, within the Latin-1 range only;
 * each string form loops over its character form, so both give the same result character by
 * character.
 */
#include "WindowText.h"

namespace orbisk::text {

namespace {
constexpr char16_t small_a_grave = 0xE0;
constexpr char16_t small_thorn = 0xFE;
constexpr char16_t division_sign = 0xF7;
constexpr char16_t latin1_last = 0xFF;
// The small letters of Latin-1 lie 32 above their capitals.
constexpr char16_t case_offset = 0x20;
}  // namespace

QChar to_upper(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return QChar(char16_t(u - case_offset));
    // 0xE0 to 0xFE are small letters whose capitals lie 32 below, so 0xFC becomes 0xDC; the
    // division sign in that range has no capital.
    if (u >= small_a_grave && u <= small_thorn && u != division_sign)
        return QChar(char16_t(u - case_offset));
    return c;
}

QString to_upper(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (QChar c : text)
        *out++ = to_upper(c);
    return result;
}

bool is_latin1(QChar c)
{
    return c.unicode() <= latin1_last;
}

bool is_latin1(QStringView text)
{
    for (QChar c : text) {
        if (!is_latin1(c))
            return false;
    }
    return true;
}

}  // namespace orbisk::text

#pragma once
// Window text: the QString form of the ISO 8859-1 text that the server stores.

#include <QChar>
#include <QString>
#include <QStringView>

namespace orbisk::text {

// Upper-casing of window text: a-z and the Latin-1 small letters à-þ (except ÷)
// become their capitals. ß and ÿ have no Latin-1 capital and stay, and so does
// every other character. Unlike QString::toUpper, which turns ß into "SS" and ÿ
// into Ÿ (outside Latin-1; byte 255 is the server's record delimiter).
QChar to_upper(QChar c);
QString to_upper(QStringView text);

// Whether the character or the whole text can be sent to the server. A character
// outside Latin-1 is refused where it is typed.
bool is_latin1(QChar c);
bool is_latin1(QStringView text);

}  // namespace orbisk::text

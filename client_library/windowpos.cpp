/*
 * Saves a window's geometry as four pipe-separated twip counts in the settings store and restores
 * it from there. windowpos_speich multiplies each pixel value by twips_per_pixel. windowpos_hol
 * splits the stored text, reads each field's leading number and rounds it back to pixels, so a
 * value written by one reads back exactly in the other.
 */
#include "windowpos.h"

#include "cacheapi_text.h"

#include "platform/Settings.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace orbisk::client {

namespace {

const QString application = QStringLiteral("Malvorin");
const QString section = QStringLiteral("Windowpos");
const QString separator = QStringLiteral("|");

// Far beyond any screen; keeps a damaged value from overflowing.
constexpr qint64 largest_twips = qint64(QWIDGETSIZE_MAX) * twips_per_pixel;

// The leading number of a field: blanks, a sign, digits; anything else ends it.
qint64 leading_number(const QString& field)
{
    const QString text = field.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        n = std::min(n * 10 + text[i].digitValue(), largest_twips);
    return negative ? -n : n;
}

int pixels(const QString& field)
{
    const qint64 twips = leading_number(field);
    // Half a pixel is added or subtracted before the truncating division, which rounds half away
    // from zero: 1508 gives 1515 / 15 = 101, and -150 gives -157 / 15 = -10.
    return int((twips + (twips < 0 ? -twips_per_pixel / 2 : twips_per_pixel / 2)) / twips_per_pixel);
}

QString twips(int pixels) { return QString::number(qint64(pixels) * twips_per_pixel); }

}  // namespace

void windowpos_hol(QWidget& window, const QString& key)
{
    const QString value = platform::settings::get(application, section, key);
    // An absent key and an empty stored value both leave the window where its design put it.
    if (value.isEmpty())
        return;
    auto field = [&](int n) { return pixels(cacheapi::str_piece(value, separator, n)); };
    window.move(field(1), field(2));
    window.resize(field(3), field(4));
}

void windowpos_speich(QWidget& window, const QString& key)
{
    // Returning before the write keeps the value stored earlier for a minimised window.
    if (window.isMinimized())
        return;
    const QStringList fields{twips(window.x()), twips(window.y()), twips(window.width()),
                             twips(window.height())};
    platform::settings::save(application, section, key, fields.join(separator));
}

}  // namespace orbisk::client

#pragma once
// A document shaped like the own-consumption list: a page heading written from NewPage, then one
// table row per record appended to the table begun by the first.

#include "platform/print/Document.h"

#include <QStringList>

#include <vector>

namespace orbisk::print::test {

inline const QString list_format =
    QStringLiteral("<+2.3cm|^+1.5cm|>+2.0cm|^+1.5cm|<+6cm|>+2cm|^+1cm|<+7cm|<+2cm|<+1.5cm");
inline const QString list_header =
    QStringLiteral("Datum|Pcode|Nr.|Art.Nr.|Bezeichnung|Menge|VKE|Grund|Korr.-Art|Lk.-Nr");
inline const QString selection_line = QStringLiteral("   Selektion:  ") + QStringLiteral("   nur Mitarbeiter 17");

inline QString page_heading(int page)
{
    return QStringLiteral("ORBISK Selvanorsliste") + QString(88, u' ') + QStringLiteral("17.12.2026   Seite: ") +
           QString::number(page);
}

inline QString row_key(int i) { return QStringLiteral("k%1").arg(i); }

// Fills `document` with `rows` records; returns the page count seen by each NewPage, in order.
inline std::vector<int> fill_list(Document& document, int rows)
{
    std::vector<int> seen;
    QObject::connect(&document, &Document::NewPage, &document, [&document, &seen] {
        seen.push_back(document.page_count());
        document.set_font_size(14);
        document.set_bold(true);
        document.set_header(page_heading(document.page_count()));
        document.set_bold(false);
        document.set_font_size(12);
        document.write_line({});
        document.write_line({});
        document.write_line(selection_line);
        document.write_line({});
        document.set_font_size(10);
    });
    document.set_orientation(QPageLayout::Landscape);
    document.start_doc();
    document.set_font_size(10);
    for (int i = 1; i <= rows; ++i) {
        const QString row = QStringList{QStringLiteral("01.12.2026"), QStringLiteral("17"), row_key(i),
                                        QStringLiteral("4711"), QStringLiteral("Vollmilch"), QStringLiteral("1,00"),
                                        QStringLiteral("ST"), QStringLiteral("Bruch"), QString(), QString()}
                                .join(u'|');
        document.add_table(list_format, list_header, row, QColor(0, 255, 0), QColor(), i > 1);
    }
    document.end_doc();
    QObject::disconnect(&document, &Document::NewPage, &document, nullptr);
    return seen;
}

}  // namespace orbisk::print::test

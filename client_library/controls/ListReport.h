#pragma once
// What a list hands to its report printing: the report's titles and font sizes,
// the visible columns and the rows' cell texts, in the order the user sees them.

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

namespace orbisk::controls {

struct ListReport {
    struct Column {
        QString heading;
        int width = 0;  // the list's stored width (its proportions count)
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    QString title;
    QString sub_title;
    int title_font_size = 0;  // 0: the printer's default
    int body_font_size = 0;
    QList<Column> columns;
    QList<QStringList> rows;  // one text per visible column; a check cell reads "0" or "1"
};

}  // namespace orbisk::controls

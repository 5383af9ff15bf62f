/*
 * Small helpers the search dialogs share: the program-variant check, code and text conversion, row
 * colouring and filling a combo from a server list.
 */
#include "SearchDialogParts.h"

#include "ProgramVariant.h"
#include "cacheapi.h"
#include "db/Value.h"
#include "cacheapi_text.h"
#include "controls/ctCombo.h"
#include "controls/ctVList.h"

#include <QHeaderView>


#include <algorithm>
#include <vector>

namespace orbisk::client {

bool own_consumption()
{
    return program_variant() == ProgramVariant::OwnConsumption;
}

QString code_of(const QString& text)
{
    // The text before the first space: "12 Tools" gives "12", and text without a space comes back
    // whole.
    return text.section(u' ', 0, 0);
}

QString orbisk_text(const db::Value& value)
{
    return cacheapi::zeichen_wandel(value.to_string(), QStringLiteral("ORBISK"), false);
}

QColor zeilen_farbe(int row)
{
    return row % 2 ? QColor(255, 255, 180) : QColor(Qt::white);
}

void hit_list_look(controls::ctVList& list)
{
    list.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void liste_in_combo(controls::ctCombo& combo, const QString& command)
{
    std::vector<QString> eintraege;
    bool fehler = false;
    // The answer's entries, separated by character 255, come back in eintraege together with their
    // count.
    const int anz = cacheapi::dbcalld(command, QChar(255), eintraege, fehler);
    // The combo is emptied only after the call returns, and it always starts with an empty entry.
    combo.clear_items();
    combo.add_item(QString());
    const QString grave(QChar(96));
    for (int i = 0; i < anz; ++i) {
        const QString& eintrag = eintraege[std::size_t(i)];
        // Own consumption: one column "code text"; otherwise code and text in columns of their own.
        combo.add_item(cacheapi::str_piece(eintrag, grave, 1) + (own_consumption() ? u' ' : u'\n')
                       + cacheapi::str_piece(eintrag, grave, 2));
    }
}

}  // namespace orbisk::client

#pragma once
// What the three search dialogs and their module share: the hit lists' row colours and look,
// filling a code-and-text combo from a server list, and small text helpers.

#include <QColor>
#include <QString>

namespace orbisk::controls {
class ctCombo;
class ctVList;
}

namespace orbisk::db {
class Value;
}

namespace orbisk::client {

bool own_consumption();

// The part of a filter's text before the first blank: the code of a group, department or supplier.
QString code_of(const QString& text);

// A text the server sends in its 7-bit form, as window text.
QString orbisk_text(const db::Value& value);

// Pale yellow for odd rows, white for even ones.
QColor zeilen_farbe(int row);

// The hit lists' common look: headings aligned left, like the texts beneath them.
void hit_list_look(controls::ctVList& list);

// Clears the combo, adds the empty item, then one item "code LF text" per entry "code`text" of
// the command's answer (entries separated by character 255), taken as they come.
void liste_in_combo(controls::ctCombo& combo, const QString& command);

}  // namespace orbisk::client

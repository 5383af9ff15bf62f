#pragma once
// The saved list filter filter_satz: settings application "Malvorin", section "Filter", key
// "Filter"; eight fields joined by "|": status, date from, date to, department, supplier,
// package number, customer, search text or article numbers. An empty field sets no condition.
#include "controls/MaskedFields.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace orbisk::returns {

constexpr int filter_felder = 8;

// The filter's date texts: the German short form with a four-digit year, "dd.MM.yyyy", whatever
// the locale, so that a saved filter reads back everywhere and no date is moved to another
// century. Reading takes "dd.MM.yyyy" and, from filters saved before, "dd.MM.yy" with the
// system's century rule (controls::year_of_two_digits); anything else is a null date.
QString filter_datum_text(const QDate& date);
QDate filter_datum_lesen(const QString& text);

// The saved record, "" when none is saved.
QString filter_satz_lesen();
void filter_satz_speichern(const QString& satz);

// The record's fields 1 to 8 (index 0 to 7); missing fields are empty.
QStringList filter_satz_felder(const QString& satz);

// The record as the start-up rolls it forward: an end date before today becomes today. The
// search text (field 8) is carried over, so that the roll-forward loses no condition. Answers
// the record unchanged when its end date is empty, unreadable, today or later.
QString filter_vorrollen(const QString& satz, const QDate& heute);

// Start-up step: rolls the saved record forward and writes it back (unchanged when its end
// date is not past); writes nothing when no end date is saved.
void filter_satz_vorrollen(const QDate& heute);

// A goods value as the list shows it: "###,##0.00" in the default locale ("1.234,50").
QString wert_text(double wert);
QString wert_text(double wert, const controls::CellFormatter& format);
// The same written over text, in the room it has (the list's cells filled again).
void wert_text(double wert, const controls::CellFormatter& format, QString& text);

}  // namespace orbisk::returns

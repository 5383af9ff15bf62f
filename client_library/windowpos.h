#pragma once
// Window positions of the returns program's working windows, kept per user in the settings
// store: application "Malvorin", section "Windowpos", one key per window ("FMStart", "FMPos" ...).
//
// The value is "left|top|width|height" in twips, 15 twips to a logical pixel (96 dpi). Left and
// top are the position of the window's frame, width and height the size inside the frame, so
// that restoring what was saved puts the window back exactly where it was. The numbers are
// plain integers, which read back in every locale.

#include <QString>

class QWidget;

namespace orbisk::client {

constexpr int twips_per_pixel = 15;

// Restores the window's position and size from its key; without a stored value the window
// keeps its design position. Each field counts by its leading number, an empty or
// non-numeric field as 0.
void windowpos_hol(QWidget& window, const QString& key);

// Stores the window's position and size under its key, unless it is minimised (the last
// stored value stays). A maximised window stores its maximised bounds.
void windowpos_speich(QWidget& window, const QString& key);

}  // namespace orbisk::client

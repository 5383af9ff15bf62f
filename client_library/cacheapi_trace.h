#pragma once
// The trace of the returns program: every entry goes to the history window (the latest 100)
// and is appended to the trace file. The own-consumption program keeps no trace.
//
// Trace file: <temporary folder>/orbisk-<uid>/Tavelund.nlt, UTF-8, one line per entry:
//   "17.12.26 09:07:05.125;FMServer.ctList_Click;Start;;0"<CR><LF>
// The folder is private to the user (0700) and the file is never reached through a link.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace orbisk::cacheapi {

// Writes one trace entry. Levels up to 254 reach the history window, 255 only the file.
// Nothing here fails: a window or file that cannot be written is skipped silently.
void verlauf_schreib(const QString& procedure, const QString& step, const QString& detail,
                     std::uint8_t level);

// Where the trace file is written; the folder may not exist yet.
QString trace_file_path();

// The entry's time stamp: "DD.MM.YY HH:NN:SS.MS", where ".MS" is the month and the seconds
// once more, without leading zeros (2 March 2026 08:00:05 gives "02.03.26 08:00:05.35").
QString trace_time_stamp(const QDateTime& time);

}  // namespace orbisk::cacheapi

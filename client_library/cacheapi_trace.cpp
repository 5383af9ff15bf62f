#include "cacheapi_trace.h"

#include "ProgramVariant.h"
#include "frmProgrammverlauf.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbisk::cacheapi {

namespace {

constexpr int history_rows = 100;
constexpr std::uint8_t file_only_level = 255;
const QString trace_file_name = QStringLiteral("Tavelund.nlt");

// Closes a descriptor at the end of its scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

QString trace_folder_path()
{
    // An unusable TMPDIR gives an empty temporary path; the folder must then not land in "/".
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return {};
    return temp + QStringLiteral("/orbisk-") + QString::number(::getuid());
}

// The user's private trace folder, opened so that nothing can swap it for another one while
// the file is opened: created 0700 when missing; an existing one must be a real directory of
// this user that no one else can write to, else the trace is not written.
int open_trace_folder()
{
    const QString folder = trace_folder_path();
    if (folder.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void append_to_trace_file(const QByteArray& line)
{
    const Fd folder(open_trace_folder());
    if (!folder.ok())
        return;
    const Fd file(::openat(folder.get(), QFile::encodeName(trace_file_name).constData(),
                           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.ok())
        return;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(file.get(), line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

void add_history_row(const QString& procedure, const QString& step, const QString& detail,
                     std::uint8_t level)
{
    auto& list = *client::history_window()->Verlauf;
    if (level < file_only_level) {
        // Cell by cell, so that a detail holding a separator stays in its column.
        list.insert_row(0, QString());
        list.set_cell_text(0, 1, procedure);
        list.set_cell_text(0, 2, step);
        list.set_cell_text(0, 3, detail);
    }
    list.remove_row(history_rows);
}

}  // namespace

QString trace_file_path()
{
    const QString folder = trace_folder_path();
    return folder.isEmpty() ? QString() : folder + u'/' + trace_file_name;
}

QString trace_time_stamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yy HH:mm:ss.")) + QString::number(time.date().month())
           + QString::number(time.time().second());
}

void verlauf_schreib(const QString& procedure, const QString& step, const QString& detail,
                     std::uint8_t level)
{
    if (client::program_variant() == client::ProgramVariant::OwnConsumption)
        return;
    // Without an application object there can be no window; the file still gets the entry.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        add_history_row(procedure, step, detail, level);

    const QString text = trace_time_stamp(platform::now()) + u';' + procedure + u';' + step + u';'
                         + detail + u';' + QString::number(level);
    append_to_trace_file(QString(u'"' + text + u'"').toUtf8() + "\r\n");
}

}  // namespace orbisk::cacheapi

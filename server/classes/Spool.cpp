#include "Spool.h"

#include "number/Number.h"

#include <hpdf.h>

#include <chrono>
#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbisk::classes::spool {
namespace {

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    auto* failed = static_cast<std::string*>(user);
    if (failed->empty()) failed->assign("PDF error " + std::to_string(error) + "/" + std::to_string(detail));
}

bool plain_name(std::string_view s, std::size_t max) {
    if (s.empty() || s.size() > max) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// A4 in points, margins, line heights.
constexpr float page_width = 595, page_height = 842, left = 56, right = 539, top = 786, bottom = 56;

class Writer {
public:
    Writer() : pdf_(HPDF_New(on_error, &failed_), HPDF_Free) {
        if (!pdf_) throw std::runtime_error("PDF: no memory");
        // Uncompressed: a printout is a few pages of text, and its lines stay searchable.
        HPDF_SetCompressionMode(pdf_.get(), HPDF_COMP_NONE);
        font_ = HPDF_GetFont(pdf_.get(), "Helvetica", "WinAnsiEncoding");
        bold_ = HPDF_GetFont(pdf_.get(), "Helvetica-Bold", "WinAnsiEncoding");
    }
    void new_page() {
        page_ = HPDF_AddPage(pdf_.get());
        HPDF_Page_SetWidth(page_, page_width);
        HPDF_Page_SetHeight(page_, page_height);
        y_ = top;
    }
    void text(float x, const std::string& s, bool bold = false, float size = 10) {
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, bold ? bold_ : font_, size);
        HPDF_Page_TextOut(page_, x, y_, s.c_str());
        HPDF_Page_EndText(page_);
    }
    // Right-aligned at x.
    void text_right(float x, const std::string& s, bool bold = false, float size = 10) {
        HPDF_Page_SetFontAndSize(page_, bold ? bold_ : font_, size);
        text(x - HPDF_Page_TextWidth(page_, s.c_str()), s, bold, size);
    }
    void rule() {
        HPDF_Page_SetLineWidth(page_, 0.5);
        HPDF_Page_MoveTo(page_, left, y_ + 4);
        HPDF_Page_LineTo(page_, right, y_ + 4);
        HPDF_Page_Stroke(page_);
    }
    void down(float dy) { y_ -= dy; }
    bool room(float dy) const { return y_ - dy >= bottom; }
    void save(const std::filesystem::path& file) {
        HPDF_SaveToFile(pdf_.get(), file.c_str());
        if (!failed_.empty()) throw std::runtime_error(failed_ + " writing " + file.string());
    }

private:
    std::string failed_;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf_;
    HPDF_Font font_ = nullptr, bold_ = nullptr;
    HPDF_Page page_ = nullptr;
    float y_ = top;
};

void column_heads(Writer& w, const Printout& p) {
    w.text(left, p.line_head, true);
    w.text(left + 40, "Bezeichnung", true);
    w.text_right(right - 90, "Menge", true);
    w.text_right(right, "Wert", true);
    w.down(6);
    w.rule();
    w.down(12);
}

}  // namespace

void write_pdf(const Printout& p, const std::filesystem::path& file) {
    Writer w;
    w.new_page();
    for (std::size_t i = 0; i < p.company.size(); ++i) {
        w.text(left, p.company[i], i == 0, i == 0 ? 13 : 10);
        w.down(i == 0 ? 16 : 13);
    }
    w.down(18);
    w.text(left, p.heading, true, 15);
    w.down(20);
    if (!p.head_text.empty()) {
        w.text(left, p.head_text, true, 11);
        w.down(16);
    }
    for (const std::string& d : p.details) {
        w.text(left, d);
        w.down(13);
    }
    w.down(12);
    column_heads(w, p);
    for (const Printout::Line& l : p.lines) {
        if (!w.room(14)) {
            w.new_page();
            column_heads(w, p);
        }
        w.text(left, l.pos);
        w.text(left + 40, l.text.substr(0, 60));
        w.text_right(right - 90, l.quantity);
        w.text_right(right, l.value);
        w.down(13);
    }
    if (!w.room(30)) w.new_page();
    w.rule();
    w.down(14);
    w.text(left + 40, "Wert", true);
    w.text_right(right, p.total, true);

    std::filesystem::create_directories(file.parent_path());
    std::filesystem::path partial = file;
    partial += ".part";
    w.save(partial);
    std::filesystem::rename(partial, file);
}

std::string date_text(int day) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{1840} / December / 31} + days{day}};
    char out[16];
    std::snprintf(out, sizeof out, "%02u.%02u.%04d", static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                  static_cast<int>(d.year()));
    return out;
}

std::string money(const mumps::Number& n) {
    using mumps::Number;
    const std::string fixed = n.rounded(2).to_string();
    const Number r = Number::parse(fixed);
    const bool negative = r.compare(Number()) < 0;
    std::string digits = (negative ? Number() - r : r).to_string();
    std::string whole = digits.substr(0, digits.find('.')), frac = digits.find('.') == std::string::npos
                                                                        ? ""
                                                                        : digits.substr(digits.find('.') + 1);
    if (whole.empty()) whole = "0";
    frac.resize(2, '0');
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    return (negative ? "-" : "") + grouped + "," + frac;
}

bool valid_printer_id(std::string_view id) { return plain_name(id, 32); }

std::filesystem::path data_folder(const std::filesystem::path& store_file) {
    return store_file.empty() ? std::filesystem::path() : store_file.parent_path();
}

std::filesystem::path printer_folder(const std::filesystem::path& data_dir, std::string_view printer) {
    if (!valid_printer_id(printer)) throw std::invalid_argument("printer id " + std::string(printer));
    return data_dir / "spool" / std::string(printer);
}

std::filesystem::path fax_folder(const std::filesystem::path& data_dir) { return data_dir / "fax"; }

std::optional<std::string> mapped_queue(const std::filesystem::path& data_dir, std::string_view printer) {
    std::ifstream in(data_dir / "printers.conf");
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        const auto eq = line.find('=');
        if (eq == std::string::npos || trim(std::string_view(line).substr(0, eq)) != printer) continue;
        std::string queue = trim(std::string_view(line).substr(eq + 1));
        // A queue name is handed to lp as one argument; a name that lp could read as an option
        // or that holds anything but a plain name is not taken.
        if (!plain_name(queue, 127)) return std::nullopt;
        return queue;
    }
    return std::nullopt;
}

bool hand_to_queue(const std::string& queue, const std::filesystem::path& file) {
    const char* configured = std::getenv("ORBISK_PRINT_COMMAND");
    const std::string command = configured && *configured ? configured : "lp";
    const std::string path = file.string();
    std::vector<char*> argv{const_cast<char*>(command.c_str()), const_cast<char*>("-d"),
                            const_cast<char*>(queue.c_str()), const_cast<char*>("--"),
                            const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orbisk::classes::spool

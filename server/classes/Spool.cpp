#include "Spool.h"

#include "number/Number.h"

#include <hpdf.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <hpdf_utils.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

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

// A4 in points, margins, line heights.
constexpr float page_width = 595, page_height = 842, left = 56, right = 539, top = 786, bottom = 56;
// The lines' columns: number, article number, description from their left edges; quantity
// and value right-aligned at theirs.
constexpr float article_at = left + 40, text_at = left + 125, quantity_right = right - 80, gap = 8;

struct Style {
    bool bold = false;
    float size = 10;
};

// Writes the text of a page in as few text objects as it can: one is opened for the first text
// and stays open until a rule is drawn or the page ends, and the font is set only when it
// changes (a printout of thousands of lines is mostly its text operators).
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
        end_text();
        page_ = HPDF_AddPage(pdf_.get());
        HPDF_Page_SetWidth(page_, page_width);
        HPDF_Page_SetHeight(page_, page_height);
        page_font_ = nullptr;
        y_ = top;
    }
    void text(float x, const std::string& s, Style style = {}) {
        if (s.empty()) return;
        if (!in_text_) {
            HPDF_Page_BeginText(page_);
            in_text_ = true;
            line_x_ = line_y_ = 0;  // a text object starts at the origin
        }
        HPDF_Font f = font(style);
        if (f != page_font_ || style.size != page_size_) {
            flush();
            HPDF_Page_SetFontAndSize(page_, f, style.size);
            page_font_ = f;
            page_size_ = style.size;
        }
        // Td and Tj gathered here and written into the page's content together: libharu's own
        // text operators clear a 512-byte buffer byte by byte for every item, and its stream
        // copies every write on its own, most of a long printout's time.
        number(x - line_x_);
        number(y_ - line_y_);
        ops_ += "Td\012(";
        line_x_ = x;
        line_y_ = y_;
        for (char c : s) {
            const auto b = static_cast<unsigned char>(c);
            if (HPDF_NEEDS_ESCAPE(b)) {
                const char octal[] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
                ops_.append(octal, sizeof octal);
            } else {
                ops_ += c;
            }
        }
        ops_ += ") Tj\012";
    }
    // Right-aligned at x.
    void text_right(float x, const std::string& s, Style style = {}) { text(x - width(s, style), s, style); }
    float width(const std::string& s, Style style = {}) const {
        const HPDF_TextWidth w =
            HPDF_Font_TextWidth(font(style), reinterpret_cast<const HPDF_BYTE*>(s.data()), static_cast<HPDF_UINT>(s.size()));
        return static_cast<float>(w.width) * style.size / 1000;
    }
    // The longest start of s that is at most w wide.
    std::string fitted(const std::string& s, float w, Style style = {}) const {
        if (width(s, style) <= w) return s;
        HPDF_REAL used = 0;
        const HPDF_UINT n = HPDF_Font_MeasureText(font(style), reinterpret_cast<const HPDF_BYTE*>(s.c_str()),
                                                  static_cast<HPDF_UINT>(s.size()), std::max(w, 0.0f), style.size, 0,
                                                  0, HPDF_FALSE, &used);
        return s.substr(0, n);
    }
    void rule() {
        end_text();
        HPDF_Page_SetLineWidth(page_, 0.5);
        HPDF_Page_MoveTo(page_, left, y_ + 4);
        HPDF_Page_LineTo(page_, right, y_ + 4);
        HPDF_Page_Stroke(page_);
    }
    void down(float dy) { y_ -= dy; }
    bool room(float dy) const { return y_ - dy >= bottom; }
    void save(const std::filesystem::path& file) {
        end_text();
        HPDF_SaveToFile(pdf_.get(), file.c_str());
        if (!failed_.empty()) throw std::runtime_error(failed_ + " writing " + file.string());
    }

private:
    HPDF_Font font(Style style) const { return style.bold ? bold_ : font_; }
    // The gathered operators into the page's content, before libharu writes its own there.
    void flush() {
        if (ops_.empty()) return;
        HPDF_Stream_Write(static_cast<HPDF_PageAttr>(page_->attr)->stream,
                          reinterpret_cast<const HPDF_BYTE*>(ops_.data()), static_cast<HPDF_UINT>(ops_.size()));
        ops_.clear();
    }
    void number(float v) {
        append_coordinate(ops_, v);
        ops_ += ' ';
    }
    void end_text() {
        if (!in_text_) return;
        flush();
        HPDF_Page_EndText(page_);
        in_text_ = false;
    }

    std::string failed_;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf_;
    HPDF_Font font_ = nullptr, bold_ = nullptr;
    HPDF_Page page_ = nullptr;
    bool in_text_ = false;
    HPDF_Font page_font_ = nullptr;  // what the page's text is set in now
    float line_x_ = 0, line_y_ = 0;  // where the text object's current line starts
    std::string ops_;                // text operators not yet in the page's content
    float page_size_ = 0;
    float y_ = top;
};

constexpr Style bold{true};

void column_heads(Writer& w, const Printout& p) {
    w.text(left, p.line_head, bold);
    w.text(article_at, "Art.-Nr.", bold);
    w.text(text_at, "Bezeichnung", bold);
    w.text_right(quantity_right, "Menge", bold);
    w.text_right(right, "Wert", bold);
    w.down(6);
    w.rule();
    w.down(12);
}

void line(Writer& w, const Printout::Line& l) {
    w.text(left, w.fitted(l.pos, article_at - left - gap));
    w.text(article_at, w.fitted(l.article, text_at - article_at - gap));
    // The description takes what the quantity leaves.
    const float quantity_width = w.width(l.quantity);
    w.text(text_at, w.fitted(l.text, quantity_right - quantity_width - gap - text_at));
    w.text(quantity_right - quantity_width, l.quantity);
    w.text_right(right, money(l.value));
}

}  // namespace

mumps::Number printed_total(const Printout& p) {
    mumps::Number total;
    for (const Printout::Line& l : p.lines) total = total + l.value.rounded(2);
    return total;
}

void write_pdf(const Printout& p, const std::filesystem::path& file) {
    Writer w;
    w.new_page();
    for (std::size_t i = 0; i < p.company.size(); ++i) {
        w.text(left, p.company[i], {i == 0, i == 0 ? 13.0f : 10.0f});
        w.down(i == 0 ? 16 : 13);
    }
    w.down(18);
    w.text(left, p.heading, {true, 15});
    w.down(20);
    if (!p.head_text.empty()) {
        w.text(left, p.head_text, {true, 11});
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
        line(w, l);
        w.down(13);
    }
    if (!w.room(30)) w.new_page();
    w.rule();
    w.down(14);
    w.text(article_at, "Wert", bold);
    w.text_right(right, money(printed_total(p)), bold);

    std::filesystem::create_directories(file.parent_path());
    std::filesystem::path partial = file;
    partial += ".part";
    try {
        w.save(partial);
        std::filesystem::rename(partial, file);
    } catch (...) {
        // A full disk leaves half a file behind, and it is no printout.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

// By whole hundredths: the float times 100 is exact in a double, so its nearest whole number is
// the hundredth "%.2f" rounds to, the half going to the even one as there. A float's conversion
// to text cost most of a long list's lines.
void append_coordinate(std::string& out, float v) {
    char text[32];
    char* at = text + sizeof text;
    auto n = static_cast<unsigned long long>(std::fabs(std::nearbyint(double(v) * 100)));
    if (const unsigned cents = n % 100; cents != 0) {
        if (cents % 10 != 0) *--at = char('0' + cents % 10);
        *--at = char('0' + cents / 10);
        *--at = '.';
    }
    n /= 100;
    do *--at = char('0' + n % 10);
    while ((n /= 10) != 0);
    if (std::signbit(v)) *--at = '-';
    out.append(at, text + sizeof text);
}

std::string date_text(int day) {
    using namespace std::chrono;
    const year_month_day d{sys_days{year{1840} / December / 31} + days{day}};
    char out[16];
    std::snprintf(out, sizeof out, "%02u.%02u.%04d", static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                  static_cast<int>(d.year()));
    return out;
}

std::string decimal_text(const mumps::Number& n, int decimals) {
    using mumps::Number;
    const Number r = n.rounded(decimals);
    std::string digits = (r.is_negative() ? r.negated() : r).to_string();
    const auto point = digits.find('.');
    std::string whole = digits.substr(0, point), frac = point == std::string::npos ? "" : digits.substr(point + 1);
    if (whole.empty()) whole = "0";
    frac.resize(static_cast<std::size_t>(decimals), '0');
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    return (r.is_negative() ? "-" : "") + grouped + (decimals > 0 ? "," + frac : "");
}

std::string money(const mumps::Number& n) { return decimal_text(n, 2); }

bool valid_printer_id(std::string_view id) { return plain_name(id, 32); }

std::filesystem::path data_folder(const std::filesystem::path& store_file) {
    return store_file.empty() ? std::filesystem::path() : store_file.parent_path();
}

std::filesystem::path printer_folder(const std::filesystem::path& data_dir, std::string_view printer) {
    if (!valid_printer_id(printer)) throw std::invalid_argument("printer id " + std::string(printer));
    return data_dir / "spool" / std::string(printer);
}

std::filesystem::path fax_folder(const std::filesystem::path& data_dir) { return data_dir / "fax"; }

}  // namespace orbisk::classes::spool

#pragma once
// The process-wide data of the returns program: the tables the start-up loads, the current
// document, and the seams to the working windows of later parts. One ReturnsState is owned by
// the program (main) and handed to its windows; every test builds its own.
#include <QString>

#include <array>
#include <functional>

namespace orbisk::returns {

// The status of documents, sub-documents and positions: the index into status_text.
constexpr int status_anz = 6;

// What the start-up loads once; a login again does not reload it.
struct Stammdaten {
    std::array<QString, status_anz> status_text;
    // Permission group from which a user counts as an expert. 9 until the company's parameters
    // say otherwise: a missing or unreadable level never makes everyone an expert.
    short bercode_experte = 9;
    static constexpr int einh_max = 100;
    short einh_anz = 0;
    std::array<QString, einh_max + 1> einh_code;  // entries 1 to einh_anz
    std::array<QString, einh_max + 1> einh_text;
};

// The document shown in the main window's header frame.
struct AktuellerBeleg {
    QString beleg_id;          // server id of the header; empty for a new document
    QString kopf_bewart;       // valuation kind "A", "L" or "D"
    int pos_anz = 0;           // number of positions
    bool kopf_hg = false;      // header flag (chooses the supplier head text)
    bool ls_pflicht = false;   // the return type demands a delivery-note number
    QString getartikel_jn;     // article-lookup switch: "J" from the start-up on
    bool kopf_geaendert = false;   // the header shown was edited since load, new or save
    bool ereignis_sperre = false;  // filling flag: selection and change handlers do nothing
};

// The working windows that the main window opens. Each is a seam filled by the part that
// builds the window; while one is empty the entry runs its own checks and opens nothing.
struct ArbeitsFenster {
    std::function<void()> filter;      // FMFilter
    std::function<void()> retart;      // FMRetart
    std::function<void()> rettyp;      // FMRettyp
    std::function<void()> mdepar;      // FMMdepar
    std::function<void()> about;       // frmAbout
    std::function<void()> positionen;  // FMPos, on the document of beleg_id
    std::function<void()> info;        // FMFinger
    std::function<void()> drucken;     // FMDruck
    std::function<void()> verbuchen;   // FMVerbuch
};

struct ReturnsState {
    Stammdaten stamm;
    AktuellerBeleg beleg;
    ArbeitsFenster fenster;
    // The program's command line as the start fields read it: the arguments after the
    // program's own and Qt's options, joined by single blanks.
    QString command_line;
};

// The six status names, index = status number.
std::array<QString, status_anz> status_namen();

// True when the logged-in user's permission group is at least the expert level.
bool ist_experte(const Stammdaten& stamm);

// Sets the filling flag for one scope and puts back what it was, however the scope ends.
class EreignisSperre {
public:
    explicit EreignisSperre(AktuellerBeleg& beleg) : beleg_(beleg), vorher_(beleg.ereignis_sperre)
    {
        beleg_.ereignis_sperre = true;
    }
    ~EreignisSperre() { beleg_.ereignis_sperre = vorher_; }
    EreignisSperre(const EreignisSperre&) = delete;
    EreignisSperre& operator=(const EreignisSperre&) = delete;

private:
    AktuellerBeleg& beleg_;
    bool vorher_;
};

}  // namespace orbisk::returns

/*
 * Builds the about box and finds the system-information tool it can start. The constructor creates
 * the labels, links and buttons, lays them out and sizes the window, while Form_Load and
 * Form_Unload restore and store its position under "Info". "&Systeminfo..." runs StartSysInfo,
 * which asks sysinfo_befehl for a program and its arguments: the one named in the settings, else
 * the first known tool found on the PATH. When no tool is found or it fails to start, a message
 * box says the information is not available.
 */
#include "frmAbout.h"

#include "windowpos.h"

#include "controls/PlainControls.h"
#include "platform/MessageBox.h"
#include "platform/ProgramStart.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace orbisk::returns {

const QString sysinfo_section = QStringLiteral("Info");
const QString sysinfo_key = QStringLiteral("SysInfo");

bool GetKeyValue(const QString& application, const QString& section, const QString& key, QString& value)
{
    // A key that is not stored clears value, so the caller never sees a leftover from an earlier
    // read.
    if (!platform::settings::contains(application, section, key)) {
        value.clear();
        return false;
    }
    value = platform::settings::get(application, section, key);
    // Only one trailing zero character is removed.
    if (value.endsWith(QChar(0)))
        value.chop(1);
    return true;
}

const QStringList& sysinfo_programme()
{
    // The list order is the search order: the first tool found on the PATH wins.
    static const QStringList programme{QStringLiteral("kinfocenter"), QStringLiteral("hardinfo2"),
                                       QStringLiteral("hardinfo"), QStringLiteral("gnome-system-monitor"),
                                       QStringLiteral("xfce4-taskmanager")};
    return programme;
}

QStringList sysinfo_befehl()
{
    QString eingestellt;
    // A setting of only blanks counts as none and falls through to the PATH search.
    if (GetKeyValue(QStringLiteral("Malvorin"), sysinfo_section, sysinfo_key, eingestellt)
        && !eingestellt.trimmed().isEmpty()) {
        // Splits with command-line quoting, so a quoted path containing blanks stays one word.
        QStringList befehl = QProcess::splitCommand(eingestellt);
        if (befehl.isEmpty())
            return {};
        const QFileInfo datei(befehl[0]);
        // An absolute path must be an existing executable file, while a bare name is looked up on
        // the PATH; a miss in either case makes the whole command empty without trying the known
        // tools.
        const QString programm = datei.isAbsolute()
            ? (datei.isFile() && datei.isExecutable() ? datei.filePath() : QString())
            : QStandardPaths::findExecutable(befehl[0]);
        if (programm.isEmpty())
            return {};
        // The resolved path replaces the first word and the arguments stay, e.g. "kinfocenter --x"
        // becomes kinfocenter's full path followed by "--x".
        befehl[0] = programm;
        return befehl;
    }
    for (const QString& name : sysinfo_programme())
        if (const QString programm = QStandardPaths::findExecutable(name); !programm.isEmpty())
            return {programm};
    return {};
}

frmAbout::frmAbout()
    : Window(QStringLiteral("frmAbout")),
      picIcon(new QLabel(this)),
      lblTitle(new QLabel(QStringLiteral("Tavelundbehandlung Einkauf"), this)),
      lblDisclaimer(new QLabel(this)),
      ctHyperLink1(new controls::ctHyperLink(QStringLiteral("ORBISK Entwicklung"),
                                             QUrl(QStringLiteral("mailto:entwicklung@orbisk.example")), this)),
      ctHyperLink2(new controls::ctHyperLink(QStringLiteral("www.tavelund.example"),
                                             QUrl(QStringLiteral("https://www.tavelund.example/")), this)),
      cmdOK(new QPushButton(QStringLiteral("OK"), this)),
      cmdSysInfo(new QPushButton(QStringLiteral("&Systeminfo..."), this))
{
    setWindowTitle(QStringLiteral("Info zu ORBISK Tavelund Einkauf"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // The icon is two text lines high, so it scales with the font.
    const int icon = fontMetrics().height() * 2;
    picIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(icon, icon));
    QFont titel = lblTitle->font();
    titel.setPointSizeF(titel.pointSizeF() * 1.5);
    titel.setBold(true);
    lblTitle->setFont(titel);
    lblDisclaimer->setText(QStringLiteral(
        "Dieses Programm ist urheberrechtlich geschützt. Vervielfältigung und Weitergabe, auch in Teilen, "
        "nur mit Genehmigung der ORBISK Entwicklung."));
    lblDisclaimer->setWordWrap(true);

    // The developer's name as a small logo, in three lines.
    auto* logo = new QVBoxLayout;
    // With no spacing, the three logo lines sit together as one block.
    logo->setSpacing(0);
    QFont logo_schrift = font();
    logo_schrift.setBold(true);
    for (const char* zeile : {"ORBISK", "Software", "Entwicklung"}) {
        auto* l = new QLabel(QString::fromLatin1(zeile), this);
        l->setFont(logo_schrift);
        l->setAlignment(Qt::AlignRight);
        logo->addWidget(l);
    }
    // Each call makes a new separator, because one widget cannot be placed in the layout twice.
    auto linie = [this] {
        auto* l = new QFrame(this);
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };

    auto* oben = new QHBoxLayout;
    oben->addWidget(picIcon, 0, Qt::AlignTop);
    auto* texte = new QVBoxLayout;
    texte->addWidget(lblTitle);
    auto* entwickler = new QHBoxLayout;
    entwickler->addWidget(new QLabel(QStringLiteral("Entwickelt von"), this));
    entwickler->addWidget(ctHyperLink1);
    entwickler->addStretch(1);
    texte->addLayout(entwickler);
    oben->addLayout(texte, 1);
    oben->addLayout(logo);

    auto* kunde = new QHBoxLayout;
    kunde->addWidget(new QLabel(QStringLiteral("Erstellt für"), this));
    kunde->addWidget(ctHyperLink2);
    kunde->addStretch(1);

    auto* knoepfe = new QVBoxLayout;
    knoepfe->addWidget(cmdOK);
    knoepfe->addWidget(cmdSysInfo);
    knoepfe->addStretch(1);
    auto* unten = new QHBoxLayout;
    unten->addWidget(lblDisclaimer, 1);
    unten->addLayout(knoepfe);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(oben);
    layout->addWidget(linie());
    layout->addLayout(kunde);
    layout->addWidget(linie());
    layout->addLayout(unten, 1);
    // OK serves as both the default and the cancel button.
    controls::make_default_button(*cmdOK);
    controls::make_cancel_button(*cmdOK);
    // The width is at least 70 average characters, or the layout's minimum if that is wider, e.g.
    // 7 px characters give 490 px. The height then follows the word-wrapping layout at that width
    // when it supports height-for-width, else its size hint.
    const int breite = std::max(fontMetrics().averageCharWidth() * 70, layout->minimumSize().width());
    resize(breite, layout->hasHeightForWidth() ? layout->heightForWidth(breite) : layout->sizeHint().height());

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load()
{
    client::windowpos_hol(*this, QStringLiteral("Info"));
}

void frmAbout::Form_Unload(bool&)
{
    client::windowpos_speich(*this, QStringLiteral("Info"));
}

void frmAbout::cmdOK_Click()
{
    unload();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    const QStringList befehl = sysinfo_befehl();
    // Returns only when the start succeeds; an empty command and a failed start both lead to the
    // message.
    if (!befehl.isEmpty() && platform::start_program(befehl[0], befehl.mid(1)))
        return;
    platform::msg_box(QStringLiteral("Systeminformationen sind momentan nicht verfügbar"), platform::MsgButtons::ok,
                      platform::MsgIcon::none, QStringLiteral("Tavelund"), this);
}

}  // namespace orbisk::returns

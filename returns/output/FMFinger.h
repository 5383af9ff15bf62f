#pragma once
// "Info": what became of the current document on the server: its sub-documents with their
// printing and booking texts, and the positions of the whole document or of one sub-document
// (GetInfo), printed through the list's report printing.
#include "ReturnsState.h"
#include "controls/ctList.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <QPushButton>

namespace orbisk::returns {

class FMStart;

// A row of the positions list from a GetInfo record (ten "|" fields).
QString info_zeile(const QString& satz, const QString& belnr, const Stammdaten& stamm);

class FMFinger : public platform::Window {
    Q_OBJECT
public:
    FMFinger(ReturnsState& state, FMStart& start);

    controls::ctList* lisub;  // "Belege": row 0 "Alle Positionen", then one per sub-document
    controls::ctList* lier;   // "Positionen"
    QPushButton* BUDruck;     // "Info Drucken"
    QPushButton* BUClose;     // "Verwerfen"
    platform::Timer* Timer1;  // 10 ms: the set-up after the window shows

    void Timer1_Timer();
    void lisub_SelChange();
    void BUDruck_Click();
    void BUClose_Click();

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    // GetInfo with the arguments after the document id; fills lier. Runs inside a server use.
    void positionen_hol(std::vector<QString> rest);

    ReturnsState& state_;
    FMStart& start_;
    QString beleg_id_, belnr_;
};

}  // namespace orbisk::returns

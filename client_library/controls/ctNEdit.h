#pragma once
// Numeric text field (ctNEdit): a ctMEdit that takes only digits from the user,
// typed or pasted. Code may set any text (a window writes "neu" into one).

#include "controls/ctMEdit.h"

namespace orbisk::controls {

class ctNEdit : public ctMEdit {
    Q_OBJECT
public:
    explicit ctNEdit(QWidget* parent = nullptr);
};

}  // namespace orbisk::controls

#include "controls/ctNEdit.h"

#include <QRegularExpressionValidator>

namespace orbisk::controls {

ctNEdit::ctNEdit(QWidget* parent) : ctMEdit(parent)
{
    // Digits are Latin-1, so this validator keeps the text box's own rule as well.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

}  // namespace orbisk::controls

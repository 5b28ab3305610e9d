// Passwords typed into a field: taken into locked memory, and wiped from the
// field itself once its dialog is done, not just dropped.
#pragma once

#include "secure_memory.h"

class QLineEdit;

namespace kelmora::ui {

// The field's text as Windows-1252 bytes, straight into locked memory.
TSecret TakePassword(const QLineEdit* edit);

// Overwrites the field's text where it lies, then empties the field.
void WipePassword(QLineEdit* edit);

}  // namespace kelmora::ui

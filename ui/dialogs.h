// The three dialogs of the program, made once each and in this order: the
// information dialog, the set-password dialog, the enter-password dialog.
// None of them is on screen at start, so they are made, all three, when a
// command first needs one: a start that only looks something up never pays
// for them.
#pragma once

namespace kelmora::ui {

// The year for the information dialog's notice, taken when the program
// starts, whenever the dialog is made.
void RememberStartYear(int year);

// Makes whichever of the three does not exist yet.
void EnsureDialogs();

void DeleteDialogs();

}  // namespace kelmora::ui

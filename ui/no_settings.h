// The program keeps no settings and writes no file but the vaults a person
// names. Qt's file dialogs save their last folder and history to a settings
// file of their own when they are destroyed; that would put the vault's
// folder into the user's home.
#pragma once

namespace kelmora::ui {

// Points the toolkit's user settings at a place that can never be a folder,
// so whatever it tries to save is not written anywhere. Call before the
// first window is made.
void KeepNoSettings();

}  // namespace kelmora::ui

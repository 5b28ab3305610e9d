// Dialogs and message boxes on Wayland. No window manager frames a window
// there: Qt draws the frame itself, always with minimise, maximise and
// close buttons, and with the title centred and cut off between them. And
// where a window appears is the compositor's choice alone; it places a
// dialog over the window it belongs to only when told which window that is.
#pragma once

class QWidget;

namespace kelmora::ui {

// On Wayland, a message box or a dialog of fixed size gets a frame of the
// program's own: a title bar with the whole title and a close button, by
// which the window is also moved. Call before the window is first shown.
void GiveOwnFrame(QWidget* window);

// The same, from now on, for the message boxes Qt's own dialogs show.
void FrameQtMessageBoxes();

// On Wayland, a dialog that keeps Qt's frame is made wide enough for that
// frame to show its whole title. Call once the title is set.
void FitTitle(QWidget* window);

// A dialog without a parent of its own (the three made at start) belongs to
// the program's main window while that is shown, so that a compositor puts
// it over that window and keeps it there.
void BelongToMainWindow(QWidget* dialog);

// The height of the window's own title bar; 0 where it has Qt's frame.
int OwnTitleBarHeight(const QWidget* window);

// Tests: frames as on Wayland, whatever the platform.
void SetWaylandFramesForTesting(bool on);

}  // namespace kelmora::ui

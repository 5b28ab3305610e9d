// Start-up of the program, shared by the executable and the start-up
// benchmark so that both measure the very same steps.
#pragma once

class QWidget;

namespace kelmora::app {

struct StartupOptions {
    // For the benchmark: runs right after the main window is shown.
    void (*afterShow)(QWidget* mainWindow) = nullptr;
};

// Keeps secrets out of core dumps and away from debuggers.
void HardenProcess();

int Run(int argc, char** argv, const StartupOptions& options = {});

}  // namespace kelmora::app

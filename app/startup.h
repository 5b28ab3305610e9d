// Start-up of the program, shared by the executable and the start-up
// benchmark so that both measure the very same steps.
#pragma once

namespace kelmora::app {

struct StartupOptions {
    // For the benchmark: leave as soon as the shown window is idle.
    bool quitWhenIdle = false;
};

// Keeps secrets out of core dumps and away from debuggers.
void HardenProcess();

int Run(int argc, char** argv, const StartupOptions& options = {});

}  // namespace kelmora::app

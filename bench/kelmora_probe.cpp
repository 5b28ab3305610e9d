// The program's own start-up, leaving as soon as the shown main window is
// idle.
#include "idle_signal.h"
#include "startup.h"

int main(int argc, char** argv) {
    return kelmora::app::Run(
        argc, argv, kelmora::app::StartupOptions{.afterShow = kelmora::bench::QuitWhenShownAndIdle});
}

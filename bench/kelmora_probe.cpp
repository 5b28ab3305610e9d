// The program's own start-up, all four windows included, leaving as soon
// as the shown main window is idle.
#include "startup.h"

int main(int argc, char** argv) {
    return kelmora::app::Run(argc, argv, kelmora::app::StartupOptions{.quitWhenIdle = true});
}

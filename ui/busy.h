// Long work (deriving a key takes most of a second) runs on a worker thread
// while the window keeps painting, shows a wait cursor and ignores input, so
// it never looks hung and nothing can be started twice.
#pragma once

#include <functional>

namespace kelmora::ui {

void RunBusy(const std::function<void()>& work);

// Whether such work is running now.
bool IsBusy();

}  // namespace kelmora::ui

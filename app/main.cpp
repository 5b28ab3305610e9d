/*
 * Run gets the arguments, and its result becomes the exit code.
 */
#include "startup.h"

int main(int argc, char** argv) { return kelmora::app::Run(argc, argv); }

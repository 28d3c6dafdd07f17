// Pivotrix: an audio puzzle game. Command-line arguments are ignored.
#include "mode_loop.hpp"

int main() { return pivotrix::run(); }

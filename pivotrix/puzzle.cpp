#include "puzzle.hpp"

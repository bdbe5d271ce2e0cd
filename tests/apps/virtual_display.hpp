#pragma once

// The windowed tests run the game on an Xvfb server of their own.
#include "engine/testing/virtual_display.hpp"

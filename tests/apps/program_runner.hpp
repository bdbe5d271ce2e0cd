#pragma once

// The tests of the programs spawn them through the engine's test runner.
#include "engine/testing/program_runner.hpp"

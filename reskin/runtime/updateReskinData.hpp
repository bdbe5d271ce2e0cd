#pragma once

/// Fills the empty colour slots of RunTimeReskinData from the generated defaults (the boot
/// object calls it once per process); slots that hold a value keep it.
void updateReskinData();

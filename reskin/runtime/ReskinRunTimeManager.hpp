#pragma once

/// The reskin mode flag and the way back to the authoring scene.
class ReskinRunTimeManager {
  public:
    /// True once the authoring form has started in this process; never set back.
    static inline bool IsInReskinMode = false;
    /// Loads the authoring scene "reskin_scene".
    static void RunReskinScene();
};

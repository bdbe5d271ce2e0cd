#pragma once

#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"

/// Starts the icon form of the scene "GameIconGenerator" once its form component is ready.
class MBGameIconGenerator : public engine::component {
  public:
    /// The scene's form (set in the scene).
    MBPropsToFiles* main = nullptr;

    void start() override;

  private:
    /// Waits, a frame at a time, until the form has started, then generates the icon form.
    engine::routine initMain();
};

#pragma once

#include <string>

#include "engine/core/component.hpp"
#include "engine/ui/image.hpp"

/// A card shown in a feature (preview) scene: the next picture of the card folder, with the
/// generated 6-card back colour on its edge and the generated card background colour.
class MBFeatureCard : public engine::component {
  public:
    std::string _CARDS_FOLDER = "cards_front";
    /// Feature cards started so far in the process; picks the next picture.
    static inline int index = 0;
    engine::image* Edge = nullptr;
    engine::image* BG = nullptr;
    engine::image* Pic = nullptr;

    void start() override;
};

/// Colours the UI image on its own object with the generated title colour.
class MBFeatureText : public engine::component {
  public:
    void start() override;
};

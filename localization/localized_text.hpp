#pragma once

#include "engine/core/component.hpp"
#include "localization/localization.hpp"

/// Placed beside a UI text: when it starts, fills that text once with one string of the current
/// language and the language's font.
class localized_text : public engine::component {
  public:
    /// Set in the scene; a value outside 0 to 11 shows an empty text.
    localization::localized_strings_enum stringType =
        localization::localized_strings_enum::START_MEMORY_GAME;

    /// The authoring-time check of the settings: logs "cant find Text" and gives false when the
    /// object has no text component; changes nothing.
    bool validate() const;

    /// Sets the text's font and content; logs "cant find Text" when there is no text.
    void start() override;
};

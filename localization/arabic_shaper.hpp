#pragma once

#include <string>
#include <string_view>

namespace engine {

struct arabic_shaping_options {
    /// Drops the Arabic diacritic marks (harakat, shadda, sukun, Quranic marks) before joining.
    bool hide_diacritics = false;
    /// Writes the digits 0 to 9 as the Arabic-Indic digits U+0660 to U+0669.
    bool arabic_indic_digits = false;
};

/// Shapes UTF-8 text for an engine that draws every line left to right: Arabic letters become
/// their joined presentation forms (lam-alef as one ligature) and each line is put in visual
/// order, its base direction taken from its first strong letter. Lines are split at line feeds
/// and stay in their order; a carriage return before a line feed is kept. Bytes that are not
/// valid UTF-8 become U+FFFD.
std::string shape_arabic(std::string_view utf8, const arabic_shaping_options& options = {});

}  // namespace engine

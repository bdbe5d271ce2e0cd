#pragma once

#include <cstdint>
#include <string>

// The annotation kinds that mark a reskin record and its fields for the authoring form. Plain
// records of text and numbers: they need nothing of the engine.

namespace reskinScripts {

/// A width and a height in pixels.
struct FieldSize {
    float x = 0.0f;
    float y = 0.0f;
};

/// Marks a record as the source of the game form.
struct ReskinClass {
    std::string name;
    explicit ReskinClass(std::string a_name) : name(std::move(a_name)) {}
};

/// Marks a static field holding one optional sprite: one picture of an exact size.
struct FieldSprite {
    std::string title;
    FieldSize size;
    /// Path of the exported picture ("export" is a C++ keyword, hence the underscore).
    std::string export_;

    FieldSprite(std::string a_title, std::int32_t width, std::int32_t height, std::string a_export)
        : title(std::move(a_title)),
          size{static_cast<float>(width), static_cast<float>(height)},
          export_(std::move(a_export)) {}
};

/// Marks a static field holding a sprite list: a folder of pictures of an exact size.
struct FieldSpritesFolder {
    std::string title;
    FieldSize size;
    std::int32_t sprites_count_min = 0;
    /// Path of the exported folder.
    std::string export_;

    FieldSpritesFolder(std::string a_title, std::int32_t sprites_min, std::int32_t width,
                       std::int32_t height, std::string a_export)
        : title(std::move(a_title)),
          size{static_cast<float>(width), static_cast<float>(height)},
          sprites_count_min(sprites_min),
          export_(std::move(a_export)) {}
};

/// Marks a static field holding an optional colour, exported under a property name.
struct FieldColor {
    std::string title;
    std::string prop_name;

    FieldColor(std::string a_title, std::string a_prop_name)
        : title(std::move(a_title)), prop_name(std::move(a_prop_name)) {}
};

}  // namespace reskinScripts

/// Marks a record as the source of the icon form.
struct IconRunTimeDataClassAtt {
    std::string name;
    explicit IconRunTimeDataClassAtt(std::string a_name) : name(std::move(a_name)) {}
};

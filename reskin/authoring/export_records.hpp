#pragma once

#include <optional>
#include <string>

#include "engine/core/math.hpp"

/// What the form knows about a picture or folder widget for an export: the annotation's title,
/// the file or folder the widget accepted (absent while it holds no accepted value), the
/// annotation's export path, and the size the picture (each picture of the folder) must have,
/// in pixels (0 × 0: not checked again).
struct ExportCopyData {
    std::string title;
    std::optional<std::string> from;
    std::string to;
    engine::vec2 size{};
};

/// What the form knows about a colour widget for an export: the title, the property name it is
/// exported under, and the accepted colour as "#RRGGBBAA" (absent while it holds none).
struct ExportStringPropData {
    std::string title;
    std::string prop_name;
    std::optional<std::string> data;
};

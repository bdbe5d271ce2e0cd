#pragma once

#include <optional>
#include <string>

/// What the form knows about a picture or folder widget for an export: the annotation's title,
/// the file or folder the widget accepted (absent while it holds no accepted value), and the
/// annotation's export path.
struct ExportCopyData {
    std::string title;
    std::optional<std::string> from;
    std::string to;
};

/// What the form knows about a colour widget for an export: the title, the property name it is
/// exported under, and the accepted colour as "#RRGGBBAA" (absent while it holds none).
struct ExportStringPropData {
    std::string title;
    std::string prop_name;
    std::optional<std::string> data;
};

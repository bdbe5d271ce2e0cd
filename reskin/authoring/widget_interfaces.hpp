#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/math.hpp"
#include "engine/render/texture.hpp"

// What the form generator calls on the three input widgets. The form calls Init once, right
// after it created the widget and before the widget starts; the widget calls its callback
// whenever its accepted value changes (also when it restores a remembered value as it starts,
// and when it is cleared), with absent values for no value.

/// A picture input: the callback takes the accepted sprite and its file's path.
class IMBImageInput {
  public:
    using InputCB = std::function<void(engine::sprite_ptr, std::optional<std::string>)>;
    virtual ~IMBImageInput() = default;
    /// `size`: the required width and height in pixels.
    virtual void Init(std::string id, std::string title, engine::vec2 size, InputCB inputCB) = 0;
};

/// A picture folder input: the callback takes the accepted sprites and the folder's path.
class IImagesFolderInput {
  public:
    using InputCB = std::function<void(std::optional<std::vector<engine::sprite_ptr>>,
                                       std::optional<std::string>)>;
    virtual ~IImagesFolderInput() = default;
    /// `images_count`: the least number of pictures; `size`: each one's width and height.
    virtual void Init(std::string id, std::string title, int images_count, engine::vec2 size,
                      InputCB inputCB) = 0;
};

/// A colour input: the callback takes the accepted colour.
class IColorPicker {
  public:
    using InputCB = std::function<void(engine::optional_color)>;
    virtual ~IColorPicker() = default;
    virtual void Init(std::string id, std::string title, InputCB inputCB) = 0;
};

#pragma once

#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "reskin/authoring/widget_interfaces.hpp"
#include "reskin/authoring/widget_support.hpp"

/// The input of one picture of an exact size: a file dialog to pick it, a preview, the prompt or
/// the reason it was refused, and the choice remembered under "img_inpt" + the widget's id.
class MBImageInput : public engine::component, public IMBImageInput {
  public:
    static constexpr const char* IMAGE_INPUT_KEY = "img_inpt";

    // Set in the template.
    engine::text* title = nullptr;
    engine::text* error_msg = nullptr;
    engine::image* image = nullptr;
    /// Shows the accepted file's name under the preview; may be null.
    engine::text* file_name = nullptr;

    void Init(std::string id, std::string a_title, engine::vec2 size, InputCB inputCB) override;
    /// Restores the remembered picture, or shows the prompt.
    void start() override;

    /// Button action: picks a file through the open-file dialog and checks it.
    void OpenFile();
    /// Button action: forgets the picture.
    void Clear();

    std::string getSavingKey() const;
    /// Checks the file at `path`, shows the outcome and reports it to the form.
    void processFilePath(const std::string& path);
    /// Shows the prompt naming the required size.
    void defaultErrorMsg();

    const std::string& id() const { return _id; }
    engine::vec2 required_size() const { return _size; }
    /// True while the preview shows a picture.
    bool shows_picture() const;

  private:
    engine::vec2 _size;
    InputCB _inputCB;
    std::string _id;
    authoring::life_token _alive = authoring::new_life_token();
};

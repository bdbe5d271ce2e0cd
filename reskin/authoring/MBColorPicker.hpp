#pragma once

#include <string>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "reskin/authoring/widget_interfaces.hpp"

/// The input of one colour typed as an HTML colour text ("#f441c4", "#F441C4FF"): a one-line
/// field, a swatch of the accepted colour, the prompt or the refusal, and the text remembered
/// as typed under "clr_pckr" + the widget's id.
class MBColorPicker : public engine::component, public IColorPicker {
  public:
    static constexpr const char* COLOR_PICKER_KEY = "clr_pckr";

    // Set in the template.
    engine::text* Title = nullptr;
    engine::input_field* HexInput = nullptr;
    engine::image* DisplayColor = nullptr;
    engine::text* ErrMsg = nullptr;
    /// Shows the accepted colour as eight digits beside the swatch; may be null.
    engine::text* ColorText = nullptr;

    void Init(std::string id, std::string title, InputCB inputCB) override;
    /// Enter in the field applies it, as Ok does.
    void awake() override;
    /// Restores the remembered text, or shows the prompt.
    void start() override;
    void on_destroy() override;

    /// Button action: applies the field's text.
    void Ok();
    /// Button action: forgets the colour.
    void Clear();

    std::string getSavingKey() const;
    /// Applies a colour text: remembers it, then shows and reports the colour or the refusal.
    void processFilePath(const std::string& text);
    /// Shows the prompt.
    void initErrorMsg();

    const std::string& id() const { return _id; }
    /// True while the swatch shows an accepted colour.
    bool shows_swatch() const;

  private:
    /// Draws the message at the largest size, up to the template's, whose lines fit its box.
    void fit_message();

    InputCB _inputCB;
    std::string _id;
    /// The message's font size as the template sets it; a longer message is drawn smaller so
    /// that its lines stay in its box, on the plate.
    float _message_size = 0.0f;
    engine::subscription _submitted = 0;
};

/*
 * Turns a typed colour text into a swatch and a callback report. Enter in the field, the Ok button
 * and the text restored at start all meet in processFilePath, while Clear resets the same elements
 * on its own. Init has to run before start, since the saving key contains the id and a restored
 * text is reported through the callback.
 */
#include "reskin/authoring/MBColorPicker.hpp"

#include <fmt/format.h>

#include "engine/core/object.hpp"
#include "engine/formats/html_color.hpp"
#include "reskin/authoring/widget_support.hpp"

void MBColorPicker::Init(std::string id, std::string title, InputCB inputCB) {
    _id = std::move(id);
    _inputCB = std::move(inputCB);
    if (Title != nullptr) {
        Title->set_text(std::move(title));
    }
}

void MBColorPicker::awake() {
    if (HexInput != nullptr) {
        _submitted = HexInput->submitted.subscribe([this](const std::string&) { Ok(); });
    }
}

void MBColorPicker::on_destroy() {
    // _submitted stays zero when awake made no subscription; otherwise the handler, which captures
    // this, must go before the object does.
    if (HexInput != nullptr && _submitted != 0) {
        HexInput->submitted.unsubscribe(_submitted);
    }
}

void MBColorPicker::start() {
    const std::string text = authoring::remembered(getSavingKey());
    authoring::show(DisplayColor != nullptr ? &DisplayColor->owner() : nullptr, false);
    if (HexInput != nullptr) {
        HexInput->set_text(text);
    }
    if (!text.empty()) {
        // This also runs the callback during start, with a colour or an empty value; with nothing
        // remembered the callback is not called.
        processFilePath(text);
    } else {
        initErrorMsg();
    }
}

std::string MBColorPicker::getSavingKey() const {
    // Id "bg" gives "clr_pckrbg"; widgets with the same id share one remembered text.
    return fmt::format("{0}{1}", COLOR_PICKER_KEY, _id);
}

void MBColorPicker::initErrorMsg() {
    if (ErrMsg != nullptr) {
        ErrMsg->set_text(
            "Choose valid hex color, for example : #f441c4.\nyou can try search in google 'hex "
            "color picker'");
        fit_message();
    }
    authoring::show(ErrMsg, true);
}

void MBColorPicker::fit_message() {
    // Taken once, before the first fitting, so that a shorter message can grow back instead of
    // starting from a shrunken size. Callers check ErrMsg first.
    if (_message_size <= 0.0f) {
        _message_size = ErrMsg->font_size();
    }
    authoring::fit_lines(ErrMsg, _message_size);
}

void MBColorPicker::Ok() {
    processFilePath(HexInput != nullptr ? HexInput->get_text() : std::string());
}

void MBColorPicker::processFilePath(const std::string& text) {
    const engine::optional_color parsed = engine::parse_html_color(text);
    authoring::show(DisplayColor != nullptr ? &DisplayColor->owner() : nullptr, parsed.has_value);
    authoring::show(ErrMsg, !parsed.has_value);
    // Done for a refused text too, so the next start brings it back with its refusal.
    authoring::remember(getSavingKey(), text);
    if (ColorText != nullptr) {
        ColorText->set_text(parsed.has_value ? engine::format_html_color(parsed.value) : "");
    }
    if (parsed.has_value) {
        if (DisplayColor != nullptr) {
            DisplayColor->set_color(parsed.value);
        }
        if (_inputCB) {
            _inputCB(parsed);
        }
        return;
    }
    if (ErrMsg != nullptr) {
        ErrMsg->set_text(
            "incorrect hex input.\ninsert correcrt hex format, for example : #f441c4.\nyou can try "
            "search in google 'hex color picker'");
        fit_message();
    }
    if (_inputCB) {
        // An empty value tells the listener that an earlier colour no longer holds.
        _inputCB(engine::optional_color{});
    }
}

void MBColorPicker::Clear() {
    if (HexInput != nullptr) {
        HexInput->set_text("");
    }
    authoring::remember(getSavingKey(), "");
    if (ColorText != nullptr) {
        ColorText->set_text("");
    }
    initErrorMsg();
    authoring::show(DisplayColor != nullptr ? &DisplayColor->owner() : nullptr, false);
    if (_inputCB) {
        _inputCB(engine::optional_color{});
    }
}

// Also false while a parent object is hidden, even if the last text was accepted.
bool MBColorPicker::shows_swatch() const {
    return DisplayColor != nullptr && DisplayColor->owner().active_in_hierarchy();
}

#include "localization/localized_text.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/text.hpp"

namespace {

constexpr std::string_view missing_text_error = "cant find Text";

}  // namespace

bool localized_text::validate() const {
    if (owner().get_component<engine::text>() == nullptr) {
        engine::log_error(missing_text_error);
        return false;
    }
    return true;
}

void localized_text::start() {
    auto* target = owner().get_component<engine::text>();
    if (target == nullptr) {
        engine::log_error(missing_text_error);
        return;
    }
    localization& service = localization::Instance();
    // Without its font the text keeps the scene's font rather than drawing with none; the
    // loader has already logged the missing file.
    if (std::string font = service.GetFont(); !font.empty()) {
        target->set_font(std::move(font));
    }
    target->set_text(service.GetString(stringType));
}

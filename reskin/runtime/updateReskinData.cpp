#include "reskin/runtime/updateReskinData.hpp"

#include "assets/generated_reskinData.hpp"
#include "engine/formats/html_color.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

namespace {

void fill(engine::optional_color& slot, const char* generated) {
    if (slot.has_value) {
        return;
    }
    // The parser's success is not consulted: the slot is set either way.
    slot.value = engine::parse_html_color(generated).value;
    slot.has_value = true;
}

}  // namespace

void updateReskinData() {
    fill(RunTimeReskinData::MemmoryGameColor, generated_reskinData::MemmoryGameColor);
    fill(RunTimeReskinData::Level6BackCardColor, generated_reskinData::Level6BackCardColor);
    fill(RunTimeReskinData::Level12BackCardColor, generated_reskinData::Level12BackCardColor);
    fill(RunTimeReskinData::Level20BackCardColor, generated_reskinData::Level20BackCardColor);
    fill(RunTimeReskinData::ScoringColor, generated_reskinData::ScoringColor);
    fill(RunTimeReskinData::WonTextColor, generated_reskinData::WonTextColor);
    fill(RunTimeReskinData::EasyBtnColor, generated_reskinData::EasyBtnColor);
    fill(RunTimeReskinData::MediumBtnColor, generated_reskinData::MediumBtnColor);
    fill(RunTimeReskinData::HardBtnColor, generated_reskinData::HardBtnColor);
    fill(RunTimeReskinData::CardBackgroundColor, generated_reskinData::CardBackgroundColor);
}

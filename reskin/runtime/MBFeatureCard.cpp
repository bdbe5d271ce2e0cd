/*
 * Dresses a preview scene as its objects start: each card takes the next picture of its folder and
 * the generated colours, and the title image takes its own generated colour.
 */
#include "reskin/runtime/MBFeatureCard.hpp"

#include <cstdint>

#include "assets/generated_reskinData.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/formats/html_color.hpp"
#include "engine/render/resources.hpp"

void MBFeatureCard::start() {
    const auto pictures = engine::resources::load_all_sprites(_CARDS_FOLDER);
    if (pictures.empty()) {
        engine::log_error("MBFeatureCard: the folder '" + _CARDS_FOLDER + "' has no pictures");
        return;
    }
    // Past the last picture the cards start again from the first.
    const auto count = static_cast<int>(pictures.size());
    // The second remainder keeps a negative index in range: with 10 pictures, 12 gives 2 and -1
    // gives 9.
    const int at = ((index % count) + count) % count;
    if (Pic != nullptr) {
        Pic->set_sprite(pictures[static_cast<std::size_t>(at)]);
    }
    if (Edge != nullptr) {
        Edge->set_color(engine::parse_html_color(generated_reskinData::Level6BackCardColor).value);
    }
    if (BG != nullptr) {
        BG->set_color(engine::parse_html_color(generated_reskinData::CardBackgroundColor).value);
    }
    // Reached only when the folder has pictures; restarting at the maximum avoids signed overflow.
    index = index == INT32_MAX ? 0 : index + 1;
}

void MBFeatureText::start() {
    if (auto* img = owner().get_component<engine::image>()) {
        img->set_color(engine::parse_html_color(generated_reskinData::MemmoryGameColor).value);
    }
}

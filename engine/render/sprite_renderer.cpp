#include "engine/render/sprite_renderer.hpp"

#include "engine/core/object.hpp"

namespace engine {

void sprite_renderer::draw(painter& p) const {
    if (!enabled || is_empty(sprite_ref)) {
        return;
    }
    color tint = mat.tint();
    if (single_sided && !owner().faces_viewer()) {
        // A face turned away is sent ahead unseen (a clear draw), so that the turn showing it
        // does not upload its picture in the middle of the animation.
        tint.a = 0.0f;
    } else if (tint.a <= 0.0f) {
        return;
    }
    p.draw_texture(*sprite_ref->get_texture(), sprite_ref->source(),
                   size.value_or(sprite_ref->size()), sprite_ref->pivot(), owner().to_pixels(),
                   tint);
}

}  // namespace engine

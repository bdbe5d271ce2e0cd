#pragma once

#include "engine/core/component.hpp"
#include "engine/render/texture.hpp"

/// Puts one sprite slot onto the sprite renderer of its own object when it starts, if the slot
/// is not empty; the renderer keeps everything else.
class sprite_applier : public engine::component {
  public:
    void start() override;

  protected:
    virtual const engine::sprite_ptr& slot() const = 0;
};

/// The game's background.
class MBBGReskin : public sprite_applier {
  protected:
    const engine::sprite_ptr& slot() const override;
};

/// The picture behind the score.
class MBScoreBGReskin : public sprite_applier {
  protected:
    const engine::sprite_ptr& slot() const override;
};

/// The stamp on the card backs.
class MBCardUIStampReskin : public sprite_applier {
  protected:
    const engine::sprite_ptr& slot() const override;
};

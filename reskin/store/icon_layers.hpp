#pragma once

#include <string>
#include <vector>

#include "engine/core/color.hpp"
#include "engine/core/result.hpp"
#include "engine/formats/picture.hpp"
#include "reskin/store/icon_art.hpp"

namespace Core {

/// The pixel work of the store icons: the shapes a launcher cuts, the adaptive icon's layers,
/// PNG files with their colour space, and the contact sheet of a set.
class IconLayers {
  public:
    /// The adaptive icon's layer and the part of it a launcher always shows, in dp.
    static constexpr int LAYER_DP = 108;
    static constexpr int SAFE_DP = 72;

    enum class shape { rounded_square, circle };

    /// The art of a studio's own picture: it is the whole icon and the foreground, over a
    /// background of one colour.
    static IconArt FromPicture(const engine::picture& picture, engine::color background);

    /// `picture` (RGBA) with everything outside `shape` made transparent, its edge smoothed.
    static void Cut(engine::picture& picture, shape outline);
    /// A foreground or monochrome layer of `side` pixels: `content` resized into the safe zone
    /// in its middle, transparent around it.
    static engine::picture SafeZoneLayer(const engine::picture& content, int side);
    /// The shapes alone: white where `layer` is drawn, with its transparency.
    static engine::picture Monochrome(const engine::picture& layer);
    /// The side of the safe zone in a layer of `side` pixels.
    static int SafeSide(int side);

    /// What a launcher shows of an adaptive icon: the layers' (of one side) visible middle
    /// composed, at `side` pixels, cut to `outline`.
    static engine::picture Preview(const engine::picture& background,
                                   const engine::picture& foreground, int side, shape outline);

    /// Resizes RGBA pixels (straight alpha) to `side` × `side` with a real filter (Mitchell
    /// down, Catmull-Rom up, in sRGB-correct light, weighted by alpha).
    static engine::picture Resize(const engine::picture& source, int side);
    /// The picture over an opaque background; the background's own alpha blends it with white.
    /// Three bytes a pixel (RGB).
    static std::vector<unsigned char> Flatten(const engine::picture& source,
                                              engine::color background);
    /// PNG bytes marked as sRGB: RGB (colour type 2) for 3 channels, RGBA (6) for 4.
    static result<void> EncodeSrgbPng(const unsigned char* pixels, int width, int height,
                                      int channels, std::vector<unsigned char>& out);

    /// The contact sheet: each group of pictures on rows of their own over a chequer that
    /// shows transparency, each picture at its size, those above 256 pixels shown at 256.
    static engine::picture Sheet(const std::vector<std::vector<engine::picture>>& groups);
};

}  // namespace Core

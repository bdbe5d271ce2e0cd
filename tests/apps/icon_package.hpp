#pragma once

// An icon package as Memory icon studio exports it, for the tests of the steps that draw a
// reskin's icons from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/formats/picture.hpp"
#include "engine/formats/zip_archive.hpp"

namespace test_icons {

namespace fs = std::filesystem;

/// Writes the package at `path`: each quarter (top left, top right, bottom right, bottom left) a
/// dark disc over its colour of `colours` ("#RRGGBBAA").
inline void write_icon_package(const fs::path& path, const std::vector<std::string>& colours) {
    const char* const props[4] = {"TopLeftColor", "RightLeftColor", "BottomRightColor",
                                  "BottomLeftColor"};
    const char* const pictures[4] = {"TopLeftdSprite.png", "TopRightSprite.png",
                                     "BottomRightSprite.png", "BottomLeftSprite.png"};
    engine::picture disc{300, 300, {}};
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const bool in = (x - 150) * (x - 150) + (y - 150) * (y - 150) < 120 * 120;
            disc.rgba.insert(disc.rgba.end(),
                             {40, 40, 40, static_cast<unsigned char>(in ? 255 : 0)});
        }
    }
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(engine::encode_png(disc, png, error)) << error;
    fs::create_directories(path.parent_path());
    engine::zip_writer zip;
    ASSERT_TRUE(zip.open(path, error)) << error;
    nlohmann::json list = nlohmann::json::array();
    for (int q = 0; q < 4; ++q) {
        ASSERT_TRUE(zip.add_bytes(std::string("Assets/GameIcon/Pics/") + pictures[q], png, error))
            << error;
        list.push_back({{"prop_name", props[q]}, {"value", colours[q]}});
    }
    const std::string text = nlohmann::json{{"string_props", list}}.dump();
    ASSERT_TRUE(
        zip.add_bytes("props.json", std::vector<unsigned char>(text.begin(), text.end()), error))
        << error;
    ASSERT_TRUE(zip.close(error)) << error;
}

}  // namespace test_icons

#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz targets: each takes any bytes and must neither crash, hang nor leak, whatever they
// hold. libFuzzer calls them through libfuzzer/main.cpp; the seed corpus replays them in ctest.
namespace fuzz {

/// The tooling's JSON records read from the bytes, and written back.
int json_records(const std::uint8_t* data, std::size_t size);
/// The HTML colour parser, and formatting what it parsed.
int html_color(const std::uint8_t* data, std::size_t size);
/// The picture header reader, the end-mark check and the size-only decoder.
int picture(const std::uint8_t* data, std::size_t size);
/// The bytes as a zip archive: judged, and extracted into a fresh folder when accepted.
int zip_archive(const std::uint8_t* data, std::size_t size);
/// The bytes as a game package and as an icon package, checked and reported.
int package_check(const std::uint8_t* data, std::size_t size);
/// The bytes as a props file, turned into a generated header.
int static_data(const std::uint8_t* data, std::size_t size);
/// The bytes as a relative path from a reskin's files, judged by the path rule and split.
int relative_path(const std::uint8_t* data, std::size_t size);
/// The bytes as a reskin's captions.json, judged; what passes is what a caption band takes.
int store_captions(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz

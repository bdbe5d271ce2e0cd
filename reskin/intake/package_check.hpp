#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.hpp"
#include "reskin/build/static_data_generator.hpp"
#include "reskin/runtime/reskin_slot_table.hpp"

namespace Core {

/// Checks a game package (".reskin"), an icon package (".icon") or a reskin folder against the
/// rules of the slots' annotation table, reporting every problem rather than the first. The
/// rules run over a package once its entries are read are one table, `package_rules` in
/// package_check.cpp: a rule is a function of the package's context and one entry there.
class PackageCheck {
  public:
    /// One finding: what it concerns (an entry of the package, a file of the folder, or
    /// "props.json") and what is wrong with it.
    struct Finding {
        std::string entry;
        std::string problem;
    };

    /// What a check found. A report with no problems is clean; warnings do not make it dirty.
    struct Report {
        std::string path;  // as given
        std::string kind;  // "reskin", "icon", "reskin_folder", or "unknown"
        std::vector<Finding> problems;
        std::vector<Finding> warnings;

        bool clean() const { return problems.empty(); }
    };

    /// Below this WCAG contrast ratio a colour leaves the text drawn on it hard to read.
    static constexpr double MIN_CONTRAST = 3.0;

    /// What stops a caption from being drawn in a band of `width` × `height` pixels in the
    /// font of `language` ("en", "ru" or "ar"), as the game draws a store screenshot's band;
    /// empty when it can be drawn.
    using CaptionFit = std::function<std::string(std::string_view caption,
                                                 std::string_view language, int width, int height)>;

    /// Checks the package or folder at `path`; never throws, never logs, and never shows a
    /// password of the folder's key store data. A folder's captions are tried in their bands
    /// with `fit` when it is given.
    static Report Check(const std::filesystem::path& path, const CaptionFit& fit = nullptr);

    /// The colour part of the check: every colour field of `record` present once in `props`
    /// and parsing as a colour text (else a finding in `bad`, since the game's build needs each
    /// one), and no other prop (else a finding in `unknown`). Each with the entry "props.json".
    static void CheckColors(const StaticDataGenerator::StaticPropsJson& props,
                            const reskinScripts::record_annotation& record,
                            std::vector<Finding>& bad, std::vector<Finding>& unknown);

    /// A picture of a package, as its header gives its size (0 × 0: a picture whose header
    /// was found wanting and reported already).
    struct Picture {
        std::string path;  // below the package's root, '/' between parts ("Assets/score.png")
        int width = 0;     // pixels
        int height = 0;    // pixels
    };

    /// The picture part: each picture slot's picture of its size, each folder slot's pictures
    /// of its size and at least its least count of them; findings go to `problems`. With
    /// `whole_package`, a slot without a picture is a problem too and a picture that no slot
    /// uses is a warning.
    static void CheckPictures(const std::vector<Picture>& pictures,
                              const reskinScripts::record_annotation& record, bool whole_package,
                              std::vector<Finding>& problems, std::vector<Finding>& warnings);

    /// The first entry whose name, as the archive's central directory stores it, holds a NUL
    /// byte, shown with that byte escaped ("Assets/a\x00.png"). libzip ends a name at such a
    /// byte, so what follows it would go unseen by every other rule. Empty when there is none,
    /// or when the directory cannot be read (opening the archive then says why).
    static std::string NulNamedEntry(const std::filesystem::path& archive);

    /// The most bytes a file or folder name may have on the disks a package is unpacked on.
    static constexpr std::size_t MAX_NAME_BYTES = 255;
    /// What is wrong with the names of an entry's path parts, judged as `fetch-graphics` and
    /// `check` both judge them: a part longer than MAX_NAME_BYTES cannot be made on the disk.
    /// Empty when they are fine.
    static std::string NameProblem(const std::vector<std::string>& components);

    /// The WCAG contrast ratio of two colours (1 to 21); alpha is not considered.
    static double ContrastRatio(const engine::color& a, const engine::color& b);

    /// The report as one JSON object: {"path", "kind", "problems": [{"entry", "problem"}],
    /// "warnings": [{"entry", "problem"}]}.
    static std::string ToJson(const Report& report);

    /// The report as text: one line a problem, "ENTRY: PROBLEM", then one a warning,
    /// "warning: ENTRY: PROBLEM", then a closing line that counts them.
    static std::string ToText(const Report& report);
};

}  // namespace Core

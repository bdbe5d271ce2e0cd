#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/formats/picture.hpp"
#include "engine/io/file_io.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/file_dialog.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "engine/testing/temp_folder.hpp"
#include "engine/ui/scroll_view.hpp"
#include "frontend/connection_manager_init.hpp"
#include "frontend/firebase_init.hpp"
#include "frontend/main_canvas.hpp"
#include "reskin/authoring/MBColorPicker.hpp"
#include "reskin/authoring/MBImageInput.hpp"
#include "reskin/authoring/MBImagesFolderInput.hpp"
#include "reskin/authoring/MBPropsToFiles.hpp"
#include "reskin/authoring/widget_support.hpp"
#include "reskin/runtime/ReskinRunTimeManager.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "scenes/registry.hpp"

namespace authoring_testing {

namespace fs = std::filesystem;

inline constexpr const char* panel_path = "reskin_canvas/form_view/generatedPanel";

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

/// PNG bytes of a picture of the given size with a pattern seeded by `seed`.
inline std::vector<unsigned char> png_bytes(int width, int height, int seed = 0) {
    engine::picture pic{width, height, {}};
    pic.rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Bands eight pixels wide: pictures differ by their seed and still compress quickly.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pic.rgba.insert(pic.rgba.end(), {static_cast<unsigned char>(x / 8 * 7 + seed),
                                             static_cast<unsigned char>(seed * 13),
                                             static_cast<unsigned char>(y / 8), 255});
        }
    }
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_TRUE(engine::encode_png(pic, bytes, error)) << error;
    return bytes;
}

inline fs::path write_png(const fs::path& path, int width, int height, int seed = 0) {
    fs::create_directories(path.parent_path());
    std::string error;
    EXPECT_TRUE(engine::write_file_bytes(path, png_bytes(width, height, seed), error)) << error;
    return path;
}

/// A temporary folder with its own preferences store, scripted dialogs, empty reskin slots and
/// reskin mode off, as in a fresh process; the repository's assets are the data path (read
/// only). The harness is a headless window of 1280 × 720 pixels.
class authoring_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { scenes::register_all(); }

    void SetUp() override {
        folder = std::make_unique<engine::testing::temp_folder>("reskin_authoring");
        root = folder->path();
        engine::set_data_path(MEMORY_SOURCE_ASSETS);
        engine::preferences::set_path(root / "prefs.sqlite3");
        auto scripted = std::make_unique<engine::scripted_file_dialogs>();
        dialogs = scripted.get();
        engine::set_file_dialogs(std::move(scripted));
        clear_reskin_slots();
        ReskinRunTimeManager::IsInReskinMode = false;
        // The game the form starts probes the network: here nothing listens.
        engine::set_probe_url("http://127.0.0.1:9/");
        engine::set_log_urls_instead(true);
        main_canvas::reset_once_opened();
        firebase_init::reset_started_once();
        connection_manager_init::reset_started_once();
        engine::set_log_to_stderr(false);
    }

    void TearDown() override {
        h.reset();
        engine::shutdown_web_requests();
        engine::set_log_to_stderr(true);
        engine::set_file_dialogs(nullptr);
        engine::preferences::close_instance();
        clear_reskin_slots();
        ReskinRunTimeManager::IsInReskinMode = false;
        engine::reset_app_services();
        folder.reset();
    }

    engine::testing::harness& harness() { return *h; }

    /// Loads the authoring scene and steps until its form is generated and its widgets started.
    MBPropsToFiles& open_form() {
        EXPECT_TRUE(h->load("reskin_scene"));
        h->step(2);
        return form();
    }
    MBPropsToFiles& form() { return *h->find("reskin_canvas")->get_component<MBPropsToFiles>(); }
    engine::object& widget(const std::string& id) {
        engine::object* o = h->find(std::string(panel_path) + "/" + id);
        EXPECT_NE(o, nullptr) << id;
        return *o;
    }
    MBImageInput& image_input_of(const std::string& id) {
        return *widget(id).get_component<MBImageInput>();
    }
    MBImagesFolderInput& folder_input_of(const std::string& id) {
        return *widget(id).get_component<MBImagesFolderInput>();
    }
    MBColorPicker& color_picker_of(const std::string& id) {
        return *widget(id).get_component<MBColorPicker>();
    }

    /// Scrolls the form so that the widget's top shows, then presses its button as a pointer
    /// does; one frame.
    void press(const std::string& id, const std::string& button) {
        auto* view = h->find("reskin_canvas/form_view")->get_component<engine::scroll_view>();
        view->scroll_to(-widget(id).local_position().y - 10.0f);
        h->step();
        engine::object* b = widget(id).find(button);
        ASSERT_NE(b, nullptr) << id << "/" << button;
        ASSERT_TRUE(h->click(*b));
    }

    /// Picks a file or folder through the widget's own button and the scripted dialog.
    void choose(const std::string& id, const fs::path& path) {
        dialogs->queue_answer({path.string()});
        const bool folder = widget(id).get_component<MBImagesFolderInput>() != nullptr;
        press(id, folder ? "CooseFolder" : "OpenFile");
    }

    /// Types a colour text into the widget's field and presses Enter, as the keyboard does.
    void type_color(const std::string& id, const std::string& text) {
        MBColorPicker& picker = color_picker_of(id);
        picker.HexInput->activate(true);
        harness().get_world().input().queue_text(text);
        harness().step();
        harness().get_world().input().queue_edit_key(engine::edit_key::enter);
        harness().step();
    }

    /// The message a widget shows, or "<hidden>".
    static std::string shown_message(const engine::text* t) {
        return t != nullptr && t->owner().active_in_hierarchy() ? t->get_text() : "<hidden>";
    }

    /// Pictures of every size the game form asks for, and a card folder of `cards` pictures.
    struct art {
        fs::path background, score, rate_us, you_won, stamp, cards;
    };
    art make_art(int cards = 12) {
        art a;
        const fs::path folder = root / "art";
        a.background = write_png(folder / "background.png", 2048, 1000, 1);
        a.score = write_png(folder / "score.png", 345, 150, 2);
        a.rate_us = write_png(folder / "rate_us.png", 400, 760, 3);
        a.you_won = write_png(folder / "you_won.png", 600, 600, 4);
        a.stamp = write_png(folder / "stamp.png", 250, 250, 5);
        a.cards = folder / "cards";
        for (int i = 0; i < cards; ++i) {
            write_png(a.cards / ("card_" + std::to_string(i) + ".png"), 300, 300, 10 + i);
        }
        return a;
    }

    /// The ten colours of the game form, in form order, as typed.
    static std::vector<std::pair<std::string, std::string>> colours() {
        return {{"game_reskin2", "#f441c4"},   {"game_reskin3", "#EEE121"},
                {"game_reskin4", "#A2C82BFF"}, {"game_reskin5", "#4E2E4A"},
                {"game_reskin9", "#FFFFFF"},   {"game_reskin12", "#EAD848"},
                {"game_reskin13", "#FAF7C6"},  {"game_reskin14", "#D94FD0"},
                {"game_reskin15", "#7F943D"},  {"game_reskin16", "#8F839E80"}};
    }

    /// Fills every widget of the open game form through its buttons and field.
    art fill_form() {
        art a = make_art();
        fill_form(a);
        return a;
    }
    /// Fills the open game form with `a`, made (and perhaps changed) by the caller.
    void fill_form(const art& a) {
        choose("game_reskin1", a.background);
        choose("game_reskin6", a.score);
        choose("game_reskin7", a.rate_us);
        choose("game_reskin8", a.you_won);
        choose("game_reskin10", a.cards);
        choose("game_reskin11", a.stamp);
        for (const auto& [id, text] : colours()) {
            type_color(id, text);
        }
    }

    std::unique_ptr<engine::testing::temp_folder> folder;
    fs::path root;
    engine::scripted_file_dialogs* dialogs = nullptr;
    engine::log_capture log;
    std::unique_ptr<engine::testing::harness> h = std::make_unique<engine::testing::harness>();
};

}  // namespace authoring_testing

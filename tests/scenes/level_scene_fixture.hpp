#pragma once

// The game's level scenes through the headless harness, each test on a fresh device: its own
// preferences file, empty slots, counters at 0, English, and a probe that cannot connect.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/platform/web_request.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "frontend/connection_manager_init.hpp"
#include "frontend/current_session.hpp"
#include "frontend/firebase_init.hpp"
#include "frontend/main_canvas.hpp"
#include "frontend/user_data.hpp"
#include "game/ScoringCal.hpp"
#include "game/card.hpp"
#include "game/main_cards.hpp"
#include "game/win_game.hpp"
#include "localization/localization.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"
#include "scenes/registry.hpp"

namespace level_scenes {

class level_scene_test : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        _folder =
            std::filesystem::temp_directory_path() /
            ("level_scene_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        engine::set_probe_url("http://127.0.0.1:9/");  // nothing listens: the probe fails
        engine::set_log_urls_instead(true);
        engine::set_language_override("en");
        engine::set_log_to_stderr(false);
        localization::clear_instance();
        main_canvas::reset_once_opened();
        firebase_init::reset_started_once();
        connection_manager_init::reset_started_once();
        clear_reskin_slots();
        current_session& s = current_session::Instance();
        s.Cards6SceneOpenedCount = s.Cards12SceneOpenedCount = s.Cards20SceneOpenedCount = 0;
        ScoringCal::Instance().Score = 0;
        scenes::register_all();
        // A player past the first launch: the regular deal.
        prefs().set_int(user_data::USER_SESSION, 5);
    }
    void TearDown() override {
        h.reset();
        engine::shutdown_web_requests();
        clear_reskin_slots();
        engine::preferences::close_instance();
        engine::reset_app_services();
        localization::clear_instance();
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }

    static engine::preferences& prefs() { return engine::preferences::instance(); }

    void open(const std::string& level, int width = 1280, int height = 720) {
        h = std::make_unique<engine::testing::harness>(width, height, 1.0f / 60.0f);
        ASSERT_TRUE(h->load(level));
    }
    /// Lets the opening's 1.5 s pass, so that the cards are dealt and heard.
    void deal() { h->advance(main_cards::START_ANIM_DURATION + 0.05); }

    main_cards& board() { return *h->find("main_cards")->get_component<main_cards>(); }
    void click(card& c) { ASSERT_TRUE(h->click(c.owner())); }
    /// Finds and turns up every pair left, then lets the last match finish.
    void clear_board() {
        while (!board()._cards.empty()) {
            auto& live = board()._cards;
            card* a = live[0];
            card* b = nullptr;
            for (std::size_t j = 1; j < live.size(); ++j) {
                if (live[j]->CardTag == a->CardTag) {
                    b = live[j];
                }
            }
            ASSERT_NE(b, nullptr);
            click(*a);
            click(*b);
        }
    }

    std::unique_ptr<engine::testing::harness> h;
    std::filesystem::path _folder;
};

}  // namespace level_scenes

#pragma once

// A level built in code from the lead's test cards: the score text, the board with its holders,
// the win show, the back button and a rate-us prompt, wired like the game's level scenes; and a
// fresh device (preferences file, session counters, score keeper, slots) for every test.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "card_fixture.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/collider.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/app_services.hpp"
#include "engine/platform/preferences.hpp"
#include "engine/render/resources.hpp"
#include "engine/testing/harness.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/text.hpp"
#include "frontend/current_session.hpp"
#include "frontend/rate_us.hpp"
#include "frontend/user_data.hpp"
#include "game/ScoreTxt.hpp"
#include "game/ScoringCal.hpp"
#include "game/backGameBtn.hpp"
#include "game/card.hpp"
#include "game/cards_game.hpp"
#include "game/main_cards.hpp"
#include "game/win_game.hpp"
#include "localization/localization.hpp"
#include "reskin/runtime/RunTimeReskinData.hpp"

namespace test_level {

/// What the next "test_level" is built with.
struct level_config {
    int cards = 6;
    main_cards::SCENE_TYPE type = main_cards::SCENE_TYPE::SIX;
    /// Holders built without their "card_ui" child.
    std::set<int> holders_without_card_ui;
};

inline level_config& config() {
    static level_config c;
    return c;
}

// Cards stand in one row of 150-unit steps, so that each is pressed alone.
inline engine::vec2 holder_position(int i) {
    return {-900.0f + 150.0f * static_cast<float>(i % 13),
            300.0f - 200.0f * static_cast<float>(i / 13)};
}

inline void build_level(engine::world&, engine::object& root) {
    const level_config& cfg = config();
    root.add_component<cards_game>();

    // The score text comes first, so that it starts before the board announces the score.
    auto& ui = root.add_child("ui");
    ui.add_component<engine::canvas>(engine::canvas::scaling::with_design);
    auto& score = ui.add_child("score");
    score.add_component<engine::ui_rect>(engine::vec2{300.0f, 100.0f});
    score.add_component<engine::text>("", "Fonts/impactreg", 60.0f);
    score.add_component<ScoreTxt>();

    auto& prompt = root.add_child("rate_us");
    prompt.add_component<engine::canvas>(engine::canvas::scaling::one_unit_per_pixel, 100);
    prompt.add_component<rate_us>();

    auto& board_object = root.add_child("main_cards");
    auto& board = board_object.add_component<main_cards>();
    board_object.add_component<engine::audio_source>();
    board.Type = cfg.type;
    board.RateUs = &prompt;
    board.cards_back_color = {0.2f, 0.4f, 0.9f, 1.0f};
    board.card_clicked_effect = engine::audio::load_clip("Resources/sounds/flip.wav");
    board.match_effect = engine::audio::load_clip("Resources/sounds/match.wav");
    board.win_effect = engine::audio::load_clip("Resources/sounds/win.wav");
    board.back_effect = engine::audio::load_clip("Resources/sounds/back.wav");
    for (int i = 0; i < cfg.cards; ++i) {
        auto& holder = board_object.add_child("card_" + std::to_string(i));
        const engine::vec2 p = holder_position(i);
        holder.set_local_position({p.x, p.y, 0.0f});
        if (cfg.holders_without_card_ui.count(i) == 0) {
            test_cards::build_card(holder);
        } else {
            holder.add_child("not_a_card");
        }
    }

    auto& show = root.add_child("win_game");
    show.add_component<engine::canvas>(engine::canvas::scaling::with_design, 10);
    auto& show_game = show.add_component<win_game>();
    auto& bg = show.add_child("bg");
    show_game.bg = &test_cards::face(bg, "picture", engine::white, 50);
    auto& burst = show.add_child("burst");
    // Long-lived sparks, so that a burst runs until the show stops it.
    engine::particle_system::settings sparks;
    sparks.lifetime = 60.0f;
    show_game.patri_syss.push_back(&burst.add_component<engine::particle_system>(
        engine::make_solid_sprite(4, 4, engine::white, "spark"), sparks));
    auto& text = show.add_child("win_txt");
    text.add_component<engine::ui_rect>(engine::vec2{400.0f, 200.0f});
    text.add_component<engine::text>("You won", "Fonts/impactreg", 80.0f);

    auto& back = root.add_child("back_btn");
    back.set_local_position({-950.0f, -420.0f, 0.0f});
    back.add_component<engine::box_collider>(engine::vec2{80.0f, 80.0f});
    back.add_component<backGameBtn>().main_cards = &board_object;
}

inline void build_menu_stand_in(engine::world&, engine::object& root) {
    root.add_child("menu");
}

struct registered {
    registered() {
        engine::register_scene("test_level", build_level);
        // The game tests have no menu: the board's way back lands here.
        engine::register_scene("start_scene", build_menu_stand_in);
    }
};
inline const registered registration;

/// A fresh device and process state for each test, and a harness with the level's helpers.
class level_test : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        _folder =
            std::filesystem::temp_directory_path() /
            ("game_level_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::resources::set_data_path(MEMORY_SOURCE_ASSETS);
        engine::set_language_override("en");
        localization::clear_instance();
        engine::set_log_to_stderr(false);
        current_session& s = current_session::Instance();
        s.Cards6SceneOpenedCount = s.Cards12SceneOpenedCount = s.Cards20SceneOpenedCount = 0;
        ScoringCal& keeper = ScoringCal::Instance();
        keeper.Score = 0;
        keeper._points_for_worng = 10;
        keeper._type = main_cards::SCENE_TYPE::SIX;
        clear_reskin_slots();
        config() = level_config{};
        // A player past the first launch gets the regular deal unless a test says otherwise,
        // and has told the rate-us prompt never to ask, so that it stays out of the way.
        launches(5);
        prefs().set_text(user_data::RATE_US_LAST_SHOWN, "0");
        _changes_token = keeper.ScoreChanged.subscribe(
            [this](std::int32_t from, std::int32_t to) { score_changes.emplace_back(from, to); });
    }
    void TearDown() override {
        h.reset();
        ScoringCal::Instance().ScoreChanged.unsubscribe(_changes_token);
        clear_reskin_slots();
        engine::preferences::close_instance();
        engine::set_language_override("");
        localization::clear_instance();
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }

    static engine::preferences& prefs() { return engine::preferences::instance(); }
    static void launches(int count) { prefs().set_int(user_data::USER_SESSION, count); }

    /// Opens the level and lets its 1.5 s opening pass, so that the cards are dealt.
    void open(bool deal = true) {
        h = std::make_unique<engine::testing::harness>(1280, 720, 1.0f / 60.0f);
        ASSERT_TRUE(h->load("test_level"));
        if (deal) {
            h->advance(main_cards::START_ANIM_DURATION + 0.05);
        }
    }

    main_cards& board() { return *h->find("main_cards")->get_component<main_cards>(); }
    win_game& show() { return *h->find("win_game")->get_component<win_game>(); }
    card& card_at(int i) {
        return *h->find("main_cards/card_" + std::to_string(i) + "/card_ui")->get_component<card>();
    }
    void click(card& c) { ASSERT_TRUE(h->click(c.owner())); }
    std::string score_text() {
        return h->find("ui/score")->get_component<engine::text>()->get_text();
    }

    /// Every dealt card, in scene order.
    std::vector<card*> cards() {
        std::vector<card*> all;
        h->find("main_cards")->get_components_in_children(all, true);
        return all;
    }
    /// Two cards that match, among the cards still in play.
    std::pair<card*, card*> a_pair() {
        auto& live = board()._cards;
        for (std::size_t i = 0; i < live.size(); ++i) {
            for (std::size_t j = i + 1; j < live.size(); ++j) {
                if (live[i]->CardTag == live[j]->CardTag) {
                    return {live[i], live[j]};
                }
            }
        }
        ADD_FAILURE() << "no pair left on the board";
        return {nullptr, nullptr};
    }
    /// Two cards that do not match, among the cards still in play.
    std::pair<card*, card*> a_mismatch() {
        auto& live = board()._cards;
        for (std::size_t j = 1; j < live.size(); ++j) {
            if (live[0]->CardTag != live[j]->CardTag) {
                return {live[0], live[j]};
            }
        }
        ADD_FAILURE() << "every card left matches";
        return {nullptr, nullptr};
    }

    std::unique_ptr<engine::testing::harness> h;
    /// Every (old, new) the score keeper raised during the test.
    std::vector<std::pair<std::int32_t, std::int32_t>> score_changes;
    std::filesystem::path _folder;
    engine::subscription _changes_token = 0;
};

}  // namespace test_level

/*
 * Checks what user_data writes to the preferences store and reads back from it: launch count,
 * rate-us answers and a score per level. Constructing a user_data fills in missing keys, and the
 * tests then compare its getters with the raw keys in the store. The store and the clock are
 * process-wide, so the fixture gives each test a file of its own and a fixed time. A restart is
 * played by closing the store and letting the next access open the same file again.
 */
#include "frontend/user_data.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/platform/clock.hpp"
#include "engine/platform/preferences.hpp"
#include "frontend/levels.hpp"

namespace {

namespace fs = std::filesystem;

// 2024-05-01 12:00 local time, in ticks.
constexpr std::int64_t launch_time = 638'501'616'000'000'000;

// Each test plays on a fresh device: its own preferences file and a clock that stands still.
class user_data_test : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps test processes running side by side apart, and the counter does so
        // for tests within one process.
        _folder = fs::temp_directory_path() / ("user_data_test_" + std::to_string(::getpid()) +
                                               "_" + std::to_string(++counter));
        fs::create_directories(_folder);
        engine::preferences::set_path(_folder / "prefs.sqlite3");
        engine::set_clock_override(launch_time);
    }
    void TearDown() override {
        // The store is closed before its folder is deleted, so that no open database is left on a
        // removed file.
        engine::preferences::close_instance();
        engine::reset_clock();
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }

    static engine::preferences& prefs() { return engine::preferences::instance(); }

    // Stands for the next launch of the game on the same device.
    static void restart() { engine::preferences::close_instance(); }

    fs::path _folder;
};

}  // namespace

TEST_F(user_data_test, a_fresh_install_gets_every_key_with_the_first_use_time) {
    engine::log_capture log;
    user_data data;
    for (const std::string_view key : {"us", "ruc", "s10", "s12", "s20"}) {
        EXPECT_TRUE(prefs().has_key(key)) << key;
        EXPECT_EQ(prefs().get_int(key, -1), 0) << key;
    }
    EXPECT_EQ(prefs().get_text("rul", ""), std::to_string(launch_time));
    EXPECT_FALSE(data.IfRateUsIsNever());
    EXPECT_EQ(data.GetRateUsLastShown(), launch_time);
    EXPECT_EQ(data.GetRateUsShownCount(), 0);
    EXPECT_EQ(data.GetUserSession(), 0);
    // The score key of the six-card level is "s10", not "s6"; the mismatch is part of the stored
    // format.
    EXPECT_FALSE(prefs().has_key("s6"));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(user_data_test, a_later_construction_keeps_what_is_stored) {
    {
        // The block ends the first object before the restart, so what is read later can come only
        // from the file.
        user_data first;
        first.IncUserSession();
        first.SetScore(user_data::CARDS_GAME::TWELVE, 40);
    }
    restart();
    // The clock moves on so that a rate-us time written anew would differ from the stored one.
    engine::advance_clock_days(5.0);
    user_data data;
    EXPECT_EQ(data.GetRateUsLastShown(), launch_time);
    EXPECT_EQ(data.GetUserSession(), 1);
    EXPECT_EQ(data.GetScore(user_data::CARDS_GAME::TWELVE), 40);
}

TEST_F(user_data_test, minus_one_is_reset_at_construction_exactly_as_a_missing_key) {
    prefs().set_int("us", -1);
    prefs().set_int("ruc", 4);
    prefs().set_int("s10", -1);
    // -1 alone stands for a missing value: -2 must survive the construction, as must the 4 under
    // "ruc".
    prefs().set_int("s20", -2);
    prefs().set_text("rul", "-1");
    user_data data;
    EXPECT_EQ(prefs().get_int("us", 99), 0);
    EXPECT_EQ(prefs().get_int("ruc", 99), 4);
    EXPECT_EQ(prefs().get_int("s10", 99), 0);
    EXPECT_EQ(prefs().get_int("s12", 99), 0);
    EXPECT_EQ(prefs().get_int("s20", 99), -2);
    EXPECT_EQ(prefs().get_text("rul", ""), std::to_string(launch_time));
}

TEST_F(user_data_test, a_rate_us_time_that_does_not_parse_reads_as_0_and_is_kept) {
    // Parsing is strict: blanks, a plus sign, a fraction, a hex prefix, trailing characters and a
    // number beyond 64 bits all fail. Being present and not exactly "-1", such texts are not
    // replaced at construction either.
    for (const char* text :
         {"0abc", "abc", "", " 5", "5 ", "+5", "1.5", "0x10", "99999999999999999999", "-1-"}) {
        prefs().set_text("rul", text);
        user_data data;
        EXPECT_EQ(prefs().get_text("rul", "missing"), text) << '"' << text << '"';
        EXPECT_EQ(data.GetRateUsLastShown(), 0) << '"' << text << '"';
        // The time reads as 0 here, the same number Never stores, so Never must be told by the
        // stored text "0" and not by the parsed value.
        EXPECT_FALSE(data.IfRateUsIsNever()) << '"' << text << '"';
        std::int64_t value = 123;
        // A failed parse yields false and 0, not the default of -1 passed in; the default is for a
        // missing key.
        EXPECT_FALSE(data.getLong("rul", value, -1));
        EXPECT_EQ(value, 0);
    }
}

TEST_F(user_data_test, a_rate_us_time_far_in_the_past_or_future_reads_back_exactly) {
    // Ten times launch_time is about 6.4e18, still below the 64-bit maximum of about 9.2e18, so
    // the product does not overflow.
    const std::int64_t extremes[] = {std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), -5,
                                     launch_time * 10};
    for (const std::int64_t stored : extremes) {
        prefs().set_text("rul", std::to_string(stored));
        user_data data;
        EXPECT_EQ(data.GetRateUsLastShown(), stored);
        EXPECT_FALSE(data.IfRateUsIsNever());
        // The span to now, which the rate-us rules compare with 3 days, stays finite.
        const double days = engine::days_between(data.GetRateUsLastShown(), engine::now_ticks());
        EXPECT_TRUE(std::isfinite(days));
        // A stored time later than now gives a negative span, as with the maximum and launch_time
        // * 10; the other two give a positive one.
        EXPECT_EQ((days < 0.0), (stored > launch_time));
    }
}

TEST_F(user_data_test, never_and_later_answers_are_recorded_and_counted) {
    user_data data;
    data.UpdateRateUs(user_data::RateUsParam::Never);
    EXPECT_EQ(prefs().get_text("rul", ""), "0");
    EXPECT_TRUE(data.IfRateUsIsNever());
    EXPECT_EQ(data.GetRateUsLastShown(), 0);
    EXPECT_EQ(data.GetRateUsShownCount(), 1);

    engine::advance_clock_days(1.5);
    data.UpdateRateUs(user_data::RateUsParam::Later);
    EXPECT_FALSE(data.IfRateUsIsNever());
    // One and a half days in whole ticks: multiplying by 3 before halving keeps the expected value
    // an exact integer.
    EXPECT_EQ(data.GetRateUsLastShown(), launch_time + engine::ticks_per_day * 3 / 2);
    EXPECT_EQ(data.GetRateUsShownCount(), 2);

    // Never stays stored across a restart and is not replaced by the construction.
    data.UpdateRateUs(user_data::RateUsParam::Never);
    restart();
    user_data after_restart;
    EXPECT_TRUE(after_restart.IfRateUsIsNever());
    EXPECT_EQ(after_restart.GetRateUsShownCount(), 3);
}

TEST_F(user_data_test, each_level_has_its_own_score_key_and_none_has_none) {
    user_data data;
    data.SetScore(user_data::CARDS_GAME::SIX, 6);
    data.SetScore(user_data::CARDS_GAME::TWELVE, 12);
    data.SetScore(user_data::CARDS_GAME::TWENTY, 20);
    EXPECT_EQ(prefs().get_int("s10", -1), 6);
    EXPECT_EQ(prefs().get_int("s12", -1), 12);
    EXPECT_EQ(prefs().get_int("s20", -1), 20);
    EXPECT_EQ(data.GetScore(user_data::CARDS_GAME::SIX), 6);
    EXPECT_EQ(data.GetScore(user_data::CARDS_GAME::TWELVE), 12);
    EXPECT_EQ(data.GetScore(user_data::CARDS_GAME::TWENTY), 20);

    // NONE and values outside the enum must neither store a score nor read one; the 99 must not
    // reach any level's key, which the checks after the loop confirm.
    for (const auto other : {user_data::CARDS_GAME::NONE, static_cast<user_data::CARDS_GAME>(7),
                             static_cast<user_data::CARDS_GAME>(-1)}) {
        data.SetScore(other, 99);
        EXPECT_EQ(data.GetScore(other), 0);
    }
    EXPECT_EQ(prefs().get_int("s10", -1), 6);
    EXPECT_EQ(prefs().get_int("s12", -1), 12);
    EXPECT_EQ(prefs().get_int("s20", -1), 20);

    // Scores are kept on the device.
    restart();
    EXPECT_EQ(user_data().GetScore(user_data::CARDS_GAME::TWENTY), 20);
}

TEST_F(user_data_test, a_new_device_holds_0_under_every_levels_key_and_each_level_its_own_score) {
    user_data data;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(prefs().get_int(levels[i].score_key, -1), 0) << levels[i].score_key;
        // The enum value doubles as the index into levels, so reordering either one breaks this
        // match. Scores of i + 1 are distinct and non-zero, which exposes two levels sharing a
        // key.
        data.SetScore(static_cast<user_data::CARDS_GAME>(i), static_cast<int>(i) + 1);
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(prefs().get_int(levels[i].score_key, -1), static_cast<int>(i) + 1);
    }
}

TEST_F(user_data_test, the_launch_count_and_answer_count_stop_at_the_largest_32_bit_value) {
    user_data data;
    data.IncUserSession();
    data.IncUserSession();
    EXPECT_EQ(data.GetUserSession(), 2);
    // Written straight to the store, which the object reads on each increment: the first call
    // reaches INT_MAX, the second must stay there.
    prefs().set_int("us", INT_MAX - 1);
    data.IncUserSession();
    data.IncUserSession();
    EXPECT_EQ(data.GetUserSession(), INT_MAX);
    prefs().set_int("ruc", INT_MAX);
    data.UpdateRateUs(user_data::RateUsParam::Later);
    EXPECT_EQ(data.GetRateUsShownCount(), INT_MAX);
}

TEST_F(user_data_test, long_values_round_trip_as_decimal_text) {
    user_data data;
    for (const std::int64_t value :
         {std::int64_t{0}, std::int64_t{-1}, launch_time, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max()}) {
        // -1 is an ordinary value for setLong and getLong; its meaning of "missing" applies to the
        // construction alone.
        data.setLong("some_time", value);
        EXPECT_EQ(prefs().get_text("some_time", ""), std::to_string(value));
        std::int64_t read = 7;
        EXPECT_TRUE(data.getLong("some_time", read, 5));
        EXPECT_EQ(read, value);
    }
    // A missing key reads its default.
    std::int64_t read = 7;
    // Falling back to the default counts as success, unlike text that does not parse. The 7 put in
    // beforehand shows that the variable is really written.
    EXPECT_TRUE(data.getLong("missing", read, -42));
    EXPECT_EQ(read, -42);
    // So does a key holding an integer, which is no text.
    prefs().set_int("number", 9);
    EXPECT_TRUE(data.getLong("number", read, 3));
    EXPECT_EQ(read, 3);
}

TEST_F(user_data_test, the_instance_is_one_object_for_the_process) {
    // The instance may have been made by an earlier test, on an earlier file: it holds no
    // store of its own, so it reads and writes the file open now.
    EXPECT_EQ(&user_data::Instance(), &user_data::Instance());
    user_data::Instance().SetScore(user_data::CARDS_GAME::TWENTY, 17);
    EXPECT_EQ(prefs().get_int("s20", -1), 17);
    EXPECT_EQ(user_data::Instance().GetScore(user_data::CARDS_GAME::TWENTY), 17);
}

/*
 * Checks the process-wide services an application asks of its platform: settings, system language,
 * store links, opening addresses, quitting and resizing the window. The tests change global state
 * through free functions and read it back, or read the captured log where the effect would lie
 * outside the process. The fixture resets the services after each test, so one test's settings do
 * not reach the next. Locale variables belong to the environment instead, and a scoped helper
 * restores them.
 */
#include "engine/platform/app_services.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

namespace {

// Sets the locale variables for one test and puts the old values back afterwards.
class locale_environment {
  public:
    // A null argument removes the variable, while an empty string sets it to empty; the language
    // tests need both states.
    locale_environment(const char* lc_all, const char* lc_messages, const char* lang) {
        set("LC_ALL", lc_all);
        set("LC_MESSAGES", lc_messages);
        set("LANG", lang);
    }
    ~locale_environment() {
        for (const auto& [name, value] : _saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

  private:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before the change, since setenv may invalidate the
        // pointer getenv returned. An empty optional marks a variable that was not set, which
        // differs from one set to "".
        _saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

class app_services_test : public ::testing::Test {
  protected:
    // Refused addresses log errors on purpose, so stderr output is off while a test runs and back
    // on in TearDown.
    void SetUp() override { engine::set_log_to_stderr(false); }
    void TearDown() override {
        engine::reset_app_services();
        engine::set_log_to_stderr(true);
    }
};

}  // namespace

TEST_F(app_services_test, settings_start_at_their_defaults_and_can_be_set) {
    EXPECT_EQ(engine::data_path(), "assets");
    EXPECT_EQ(engine::bundle_identifier(), "com.example.memorygame");
    EXPECT_EQ(engine::probe_url(), "https://www.google.com/generate_204");
    EXPECT_EQ(engine::store_host(), "play.google.com");
    engine::set_data_path("/opt/game/data");
    engine::set_bundle_identifier("org.cards.memory");
    engine::set_probe_url("http://127.0.0.1:9/");
    engine::set_store_host("store.example.org");
    EXPECT_EQ(engine::data_path(), "/opt/game/data");
    EXPECT_EQ(engine::bundle_identifier(), "org.cards.memory");
    EXPECT_EQ(engine::probe_url(), "http://127.0.0.1:9/");
    EXPECT_EQ(engine::store_host(), "store.example.org");
    // Reading a default again after the reset shows that reset_app_services restores it, which
    // TearDown relies on.
    engine::reset_app_services();
    EXPECT_EQ(engine::store_host(), "play.google.com");
}

TEST_F(app_services_test, a_locale_name_gives_its_language_code) {
    // The code is the part before "_", "." or "@", in lower case: "EN_us" gives "en". It must be
    // two or three letters, so "C", "1a" and "english" give an empty result.
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"ru_RU.UTF-8", "ru"}, {"ar_EG", "ar"},   {"en", "en"}, {"EN_us", "en"},
        {"de_DE@euro", "de"},  {"fil_PH", "fil"}, {"C", ""},    {"POSIX", ""},
        {"C.UTF-8", ""},       {"", ""},          {"1a_B", ""}, {"english", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::language_of_locale(c.locale), c.language) << c.locale;
    }
}

TEST_F(app_services_test, the_system_language_comes_from_the_first_locale_variable_set) {
    {
        locale_environment environment(nullptr, nullptr, "ru_RU.UTF-8");
        EXPECT_EQ(engine::system_language(), "ru");
    }
    {
        // All three variables are set to different languages, so the result shows that LC_ALL goes
        // before LC_MESSAGES and LANG.
        locale_environment environment("ar_SA.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8");
        EXPECT_EQ(engine::system_language(), "ar");
    }
    {
        // An empty variable counts as not set.
        locale_environment environment("", "en_GB.UTF-8", "ru_RU.UTF-8");
        EXPECT_EQ(engine::system_language(), "en");
    }
    {
        locale_environment environment(nullptr, nullptr, nullptr);
        EXPECT_EQ(engine::system_language(), "");
        // The override is lowered to "ar" like a locale's code, and an empty override hands the
        // choice back to the environment, which has no language here.
        engine::set_language_override("AR");
        EXPECT_EQ(engine::system_language(), "ar");
        engine::set_language_override("");
        EXPECT_EQ(engine::system_language(), "");
    }
}

TEST_F(app_services_test, the_store_page_link_carries_the_percent_encoded_bundle_identifier) {
    EXPECT_EQ(engine::store_page_url("com.example.memorygame"),
              "https://play.google.com/store/apps/details?id=com.example.memorygame");
    engine::set_store_host("store.example.org");
    // Letters, digits and "-", "_", "." and "~" pass through without encoding.
    EXPECT_EQ(engine::store_page_url("com.my_game-2~x"),
              "https://store.example.org/store/apps/details?id=com.my_game-2~x");
    // Encoding works on bytes: the last character is two bytes in UTF-8 and becomes %D1%8F.
    // Encoding "&", "=" and "#" keeps them inside the id value instead of splitting the query.
    EXPECT_EQ(engine::store_page_url("a b&c=d#e/f?\xd1\x8f"),
              "https://store.example.org/store/apps/details?id=a%20b%26c%3Dd%23e%2Ff%3F%D1%8F");
}

TEST_F(app_services_test, in_log_mode_an_https_address_is_logged_instead_of_opened) {
    // Must come before the open_url calls, or they would go to the system's opener.
    engine::set_log_urls_instead(true);
    engine::log_capture log;
    EXPECT_TRUE(engine::open_url("https://play.google.com/store/apps/details?id=com.a"));
    // The scheme is matched without regard to case, yet the address is logged exactly as it was
    // given.
    EXPECT_TRUE(engine::open_url("HTTPS://Example.org/"));
    EXPECT_EQ(log.infos(), (std::vector<std::string>{
                               "open url: https://play.google.com/store/apps/details?id=com.a",
                               "open url: HTTPS://Example.org/"}));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(app_services_test, only_https_addresses_are_opened) {
    // Log mode off: a refused address must never reach the system's opener.
    engine::log_capture log;
    // Besides other schemes, the list holds https addresses with no host, a single slash, a space
    // or a line break. Order matters, as the checks below pick errors by index.
    const char* refused[] = {"http://play.google.com/",
                             "file:///etc/passwd",
                             "javascript:alert(1)",
                             "https://",
                             "https:/host",
                             "https://a b",
                             "https://host/\n",
                             "ftp://host/",
                             "",
                             "market://details?id=x"};
    for (const char* url : refused) {
        EXPECT_FALSE(engine::open_url(url)) << url;
    }
    EXPECT_TRUE(log.infos().empty());
    // Exactly one error per address. ASSERT stops the test on a mismatch, so the indexing below
    // stays within the list.
    ASSERT_EQ(log.errors().size(), std::size(refused));
    EXPECT_EQ(log.errors()[0],
              "open url: refused \"http://play.google.com/\": only https addresses are opened");
    // The line break appears as a backslash and an n, so an address cannot split its log entry in
    // two.
    EXPECT_EQ(log.errors()[6],
              "open url: refused \"https://host/\\n\": only https addresses are opened");
}

TEST_F(app_services_test, a_quit_request_stays_until_cleared) {
    EXPECT_FALSE(engine::quit_requested());
    engine::request_quit();
    EXPECT_TRUE(engine::quit_requested());
    // The second read shows that asking does not use up the request; only clearing it does.
    EXPECT_TRUE(engine::quit_requested());
    engine::clear_quit_request();
    EXPECT_FALSE(engine::quit_requested());
}

TEST_F(app_services_test, a_window_size_request_reaches_the_installed_handler_only) {
    // With no handler installed the request reports false, so a caller can tell that nothing was
    // resized.
    EXPECT_FALSE(engine::request_window_size(512, 512));
    int width = 0;
    int height = 0;
    // The handler refers to locals of this test, so it has to be removed before they go out of
    // scope.
    engine::set_window_size_handler([&](int w, int h) {
        width = w;
        height = h;
    });
    EXPECT_TRUE(engine::request_window_size(512, 384));
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 384);
    engine::set_window_size_handler({});
    EXPECT_FALSE(engine::request_window_size(1, 1));
    // Still 512 and not 1, so the removed handler was not called again.
    EXPECT_EQ(width, 512);
}

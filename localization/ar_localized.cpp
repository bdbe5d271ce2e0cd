#include "localization/ar_localized.hpp"

#include <fmt/format.h>

#include "localization/arabic_shaper.hpp"

ar_localized::ar_localized()
    : _start_memory_game(fix("لعبة الذاكرة")),
      _start_eazy(fix("إيزي")),
      _start_normal(fix("عادي")),
      _start_hard(fix("الصعب")),
      // The two words and the line break are joined first, and the whole text is shaped.
      _game_you_won(fix(std::string("لقد") + "\n" + "فزت")),
      _rete_us_having_fun(fix("استمتع؟")),
      _rete_us(fix("يرجى معدل لنا")),
      _rate_now(fix("قيم الآن")),
      _rate_us_never(fix("أبدا")),
      _rate_us_later(fix("فيما بعد")) {}

std::string ar_localized::fix(std::string_view text) {
    return engine::shape_arabic(text, {.hide_diacritics = true, .arabic_indic_digits = true});
}

std::string ar_localized::GAME_SCORE_WITH_NO(std::int32_t score) const {
    return fix(fmt::format("{0}", score));
}

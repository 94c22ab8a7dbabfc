// SPDX-License-Identifier: MIT
// The language of drops' own texts (its help, messages, window and status lines): English,
// or Japanese from a catalogue compiled into the program (po/ja.po), so that every build
// (Windows and static ones too) translates alike without an installed locale or libintl.
// The program's own texts (its prompt, its report, its screen) are never translated.
//
// Texts are marked for xgettext where they are written: tr("...") for a text shown as it
// stands, tr_format("... {} ...", values...) for one with values in it, and N_("...") for a
// text kept in a table and given to tr() where it is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace drops::host::system {

enum class Language : std::uint8_t { kEnglish, kJapanese };

// "en" or "ja" (as --language and the settings file take them) to a language.
std::optional<Language> language_named(std::string_view name);
std::string_view language_name(Language language);

// The language the user's environment asks for, as gettext reads it: LANGUAGE (a list,
// unless the locale is C or POSIX), else LC_ALL, LC_MESSAGES, LANG. Japanese needs a UTF-8
// locale (LC_ALL, LC_CTYPE, LANG), as that is what the texts are written in; anything
// else is English. `environment` holds NAME=VALUE entries.
Language language_of_environment(const std::vector<std::string>& environment);

// The user's language on this system: the environment's above, or on Windows the user's
// interface language (GetUserDefaultUILanguage).
Language user_language(const std::vector<std::string>& environment);

// The language every text is shown in from now on (English until set).
void set_language(Language language);
Language language();

}  // namespace drops::host::system

namespace drops::host {

// `text` in the current language: its catalogue entry, or `text` itself.
const char* tr(const char* text);
std::string tr(std::string_view text);

// `text` translated, then formatted with `values` as fmt::format does.
// A translation whose {} places do not fit (the catalogue test refuses one) falls back to
// the English text.
template <typename... Values>
std::string tr_format(const char* text, const Values&... values) {
  try {
    return fmt::format(fmt::runtime(tr(text)), values...);
  } catch (const fmt::format_error&) {
    return fmt::format(fmt::runtime(text), values...);
  }
}

// The system's words for the error number `error_number` (strerror's), translated where the
// catalogue has them.
std::string error_text(int error_number);

// Marks a text for the catalogue without translating it (a table's entry).
constexpr const char* N_(const char* text) {
  return text;
}

}  // namespace drops::host

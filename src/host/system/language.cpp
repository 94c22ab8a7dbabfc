// SPDX-License-Identifier: MIT
#include "host/system/language.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "host/system/catalogue.h"

namespace drops::host::system {

namespace {

std::atomic<Language> current{Language::kEnglish};

std::string_view value_of(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return {};
}

// The first of `names` set to something.
std::string_view first_set(const std::vector<std::string>& environment,
                           std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    const std::string_view value = value_of(environment, name);
    if (!value.empty()) return value;
  }
  return {};
}

// "ja_JP.UTF-8@x" -> "ja"; "C" and "POSIX" (and their UTF-8 forms) -> "".
std::string_view language_part(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  return language == "C" || language == "POSIX" ? std::string_view{} : language;
}

bool names_utf8(std::string_view locale) {
  const auto dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (const char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1)) {
    if (c != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return codeset == "utf8";
}

}  // namespace

std::optional<Language> language_named(std::string_view name) {
  if (name == "en") return Language::kEnglish;
  if (name == "ja") return Language::kJapanese;
  return std::nullopt;
}

std::string_view language_name(Language language) {
  return language == Language::kJapanese ? "ja" : "en";
}

Language language_of_environment(const std::vector<std::string>& environment) {
  const std::string_view messages = first_set(environment, {"LC_ALL", "LC_MESSAGES", "LANG"});
  if (language_part(messages).empty()) return Language::kEnglish;  // C: untranslated
  std::string_view wanted = language_part(messages);
  // LANGUAGE's first entry that is a language of ours (gettext goes on down the list
  // past the languages it has no catalogue for).
  std::string_view list = value_of(environment, "LANGUAGE");
  while (!list.empty()) {
    const std::string_view entry = list.substr(0, list.find(':'));
    list.remove_prefix(std::min(list.size(), entry.size() + 1));
    const std::string_view language = language_part(entry);
    if (language == "ja" || language == "en") {
      wanted = language;
      break;
    }
  }
  if (wanted != "ja") return Language::kEnglish;
  const bool utf8 = names_utf8(first_set(environment, {"LC_ALL", "LC_CTYPE", "LANG"}));
  return utf8 ? Language::kJapanese : Language::kEnglish;
}

void set_language(Language language) {
  current.store(language, std::memory_order_relaxed);
}

Language language() {
  return current.load(std::memory_order_relaxed);
}

}  // namespace drops::host::system

namespace drops::host {

const char* tr(const char* text) {
  if (system::language() != system::Language::kJapanese) return text;
  const std::span<const system::CatalogueEntry> catalogue = system::japanese_catalogue();
  const auto entry = std::lower_bound(
      catalogue.begin(), catalogue.end(), text,
      [](const system::CatalogueEntry& e, const char* key) { return std::strcmp(e.id, key) < 0; });
  if (entry == catalogue.end() || std::strcmp(entry->id, text) != 0) return text;
  return entry->text;
}

std::string tr(std::string_view text) {
  return tr(std::string(text).c_str());
}

namespace {

// The C library's words for the errors an output or input file meets most, for the
// catalogue (strerror gives them untranslated, as the program sets no locale).
[[maybe_unused]] constexpr const char* kErrorTexts[] = {
    N_("No such file or directory"),
    N_("Permission denied"),
    N_("Operation not permitted"),
    N_("Read-only file system"),
    N_("No space left on device"),
    N_("Disk quota exceeded"),
    N_("Not a directory"),
    N_("Is a directory"),
    N_("File exists"),
    N_("File name too long"),
    N_("Too many levels of symbolic links"),
    N_("Input/output error"),
    N_("File too large"),
    N_("Broken pipe"),
    N_("Too many open files"),
    N_("Cannot allocate memory"),
    N_("No such device or address"),
    N_("Text file busy"),
    N_("Device or resource busy"),
    N_("Invalid argument"),
};

}  // namespace

std::string error_text(int error_number) {
  return tr(std::string_view(std::strerror(error_number)));
}

}  // namespace drops::host

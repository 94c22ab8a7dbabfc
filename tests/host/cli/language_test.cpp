// SPDX-License-Identifier: MIT
// The language of drops' own texts: read from the environment as gettext reads it, chosen
// by --language or the settings file, and the program's help, refusals and errors in
// Japanese under a Japanese locale (the catalogue is compiled in, so no locale needs to be
// installed for it) and in English, byte for byte as before, elsewhere.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/cli/options.h"
#include "host/system/language.h"
#include "run_binary.h"

namespace drops::host {
namespace {

using system::Language;

TEST(Language, TheEnvironmentIsReadAsGettextReadsIt) {
  const struct {
    std::vector<std::string> environment;
    Language expected;
  } cases[] = {
      {{}, Language::kEnglish},
      {{"LANG=ja_JP.UTF-8"}, Language::kJapanese},
      {{"LANG=ja_JP.utf8"}, Language::kJapanese},
      {{"LANG=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}, Language::kJapanese},
      {{"LANG=ja_JP.UTF-8", "LC_MESSAGES=C"}, Language::kEnglish},
      {{"LANG=ja_JP.UTF-8", "LC_ALL=C"}, Language::kEnglish},
      {{"LC_ALL=ja_JP.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, Language::kJapanese},
      // LANGUAGE comes first, but not under the C locale.
      {{"LANG=en_US.UTF-8", "LANGUAGE=ja"}, Language::kJapanese},
      {{"LANG=en_US.UTF-8", "LANGUAGE=fr:ja_JP"}, Language::kJapanese},
      {{"LANG=ja_JP.UTF-8", "LANGUAGE=en_US:ja"}, Language::kEnglish},
      {{"LANG=C", "LANGUAGE=ja"}, Language::kEnglish},
      {{"LANGUAGE=ja"}, Language::kEnglish},
      // Japanese is written in UTF-8: another character set keeps the English texts.
      {{"LANG=ja_JP.eucJP"}, Language::kEnglish},
      {{"LANG=ja_JP"}, Language::kEnglish},
      {{"LANG=ja_JP.UTF-8", "LC_CTYPE=ja_JP.SJIS"}, Language::kEnglish},
      {{"LANG=fr_FR.UTF-8"}, Language::kEnglish},
  };
  for (const auto& [environment, expected] : cases) {
    std::string shown;
    for (const std::string& entry : environment) shown += entry + " ";
    EXPECT_EQ(system::language_of_environment(environment), expected) << shown;
  }
}

TEST(Language, TheCommandLineChoosesOverTheEnvironment) {
  const std::vector<std::string> japanese{"LANG=ja_JP.UTF-8"};
  EXPECT_EQ(chosen_language({"--language", "en"}, japanese), Language::kEnglish);
  EXPECT_EQ(chosen_language({"--language=en"}, japanese), Language::kEnglish);
  EXPECT_EQ(chosen_language({"--language", "ja"}, {"LC_ALL=C"}), Language::kJapanese);
  EXPECT_EQ(chosen_language({"--language", "xx"}, japanese), Language::kJapanese);
  EXPECT_EQ(chosen_language({}, japanese), Language::kJapanese);
}

TEST(Language, TheSettingsFileMayChooseAndABadValueIsRefused) {
  LauncherTexts texts;
  texts.settings_path = "drops.conf";
  HostSetting host;
  host.environment = {"DISPLAY=:0"};
  texts.settings_text = "language = ja\n";
  system::set_language(Language::kEnglish);
  const ParsedCommandLine from_file = parse_command_line({"--show-settings"}, host, texts);
  EXPECT_EQ(from_file.options.language, Language::kJapanese);
  // From the line that sets it on.
  EXPECT_NE(from_file.out_text.find("scale               画面に収まる最大" + std::string(16, ' ') +
                                    "既定値"),
            std::string::npos)
      << from_file.out_text;
  EXPECT_NE(
      from_file.out_text.find("language            ja" + std::string(30, ' ') + "drops.conf:1"),
      std::string::npos)
      << from_file.out_text;
  system::set_language(Language::kEnglish);
  texts.settings_text = "language = fr\n";
  const ParsedCommandLine refused = parse_command_line({}, host, texts);
  EXPECT_EQ(refused.exit_code, kExitCommandLineRefused);
  EXPECT_EQ(refused.err_text, "drops: drops.conf:1: language: \"fr\" is not en or ja\n");
  system::set_language(Language::kEnglish);
}

TEST(Language, EveryTranslationTakesItsEnglishTextsValues) {
  system::set_language(Language::kJapanese);
  EXPECT_STREQ(tr("paused"), "一時停止");
  EXPECT_STREQ(tr("a text with no entry"), "a text with no entry");
  EXPECT_EQ(tr_format("volume {} %", 60), "音量 60 %");
  // A translation may put the values in another order.
  EXPECT_EQ(tr_format("drops: the run ended at {} s, before the {} s it was to be shown from\n",
                      "3.000", "9.000"),
            "drops: 表示を始めるはずだった 9.000 秒より前の 3.000 秒で実行が終了しました\n");
  system::set_language(Language::kEnglish);
  EXPECT_STREQ(tr("paused"), "paused");
  EXPECT_EQ(tr_format("volume {} %", 60), "volume 60 %");
}

// The program as a user runs it, under each locale.
TEST(Language, TheProgramSpeaksTheLocalesLanguage) {
  using testing::run_drops;
  const std::vector<std::string> japanese{"LC_ALL=ja_JP.UTF-8", "LANGUAGE="};
  const testing::RunResult help = run_drops({"--help"}, nullptr, japanese);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("使い方: drops [オプション]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Ctrl+Alt+P    一時停止 / 再開"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("終了ステータス:"), std::string::npos);

  const testing::RunResult bad = run_drops({"--bogus"}, nullptr, japanese);
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.err,
            "drops: drops のオプションではありません: --bogus\n"
            "drops: オプションは drops --help で確認できます\n");

  EXPECT_EQ(run_drops({"--speed", "1", "--speed", "2"}, nullptr, japanese).err,
            "drops: --speed: 1 回まで指定できますが、2 回指定されています\n"
            "drops: オプションは drops --help で確認できます\n");

  const std::string folder = testing::temporary_folder();
  const testing::RunResult refused =
      run_drops({"--headless", "--keys", "", "--trace", folder}, nullptr, japanese);
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err, "drops: --trace: \"" + folder + "\": フォルダーです\n");
  const testing::RunResult missing = run_drops(
      {"--headless", "--keys", "", "--trace", folder + "/none/t.jsonl"}, nullptr, japanese);
  EXPECT_NE(missing.err.find("ファイルまたはディレクトリがありません"), std::string::npos)
      << missing.err;

  // English under the C locale, and where --language says so.
  for (const auto& [arguments, environment] :
       {std::pair{std::vector<std::string>{"--bogus"},
                  std::vector<std::string>{"LC_ALL=C", "LANGUAGE=ja"}},
        std::pair{std::vector<std::string>{"--language", "en", "--bogus"}, japanese}}) {
    const testing::RunResult english = run_drops(arguments, nullptr, environment);
    EXPECT_EQ(english.exit_status, 2);
    EXPECT_EQ(english.err,
              "drops: The following argument was not expected: --bogus\n"
              "drops: run drops --help for the options\n");
  }
  const testing::RunResult english_help =
      run_drops({"--help", "--language", "en"}, nullptr, japanese);
  EXPECT_NE(english_help.out.find("Usage: drops [OPTIONS]"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace drops::host

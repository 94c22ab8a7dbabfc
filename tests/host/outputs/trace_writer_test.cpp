// SPDX-License-Identifier: MIT
#include "host/outputs/trace_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using machine::TraceEvent;
using machine::TraceField;
using machine::TraceHex;
using machine::TraceReal32;

TraceReal32 real(float value) {
  return {std::bit_cast<std::uint32_t>(value)};
}

std::uint32_t read_back(const std::string& text) {
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return std::bit_cast<std::uint32_t>(value);
}

TEST(TraceReal32, ShortestFormsOfTypicalValues) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},
      {1.0f, "1"},
      {5000.0f, "5000"},
      {0.1f, "0.1"},
      {320.5f, "320.5"},
      {-2.25f, "-2.25"},
      {16777216.0f, "16777216"},
      {1e-7f, "1e-07"},
      {0.7f, "0.7"},
      {3.4028235e38f, "3.4028235e+38"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_real32(real(value).bits), text);
  }
}

TEST(TraceReal32, EveryFormReadsBackAsTheSameBits) {
  // A spread of bit patterns over all exponents, and the neighbours of a few values.
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t bits = state;
    if (std::isnan(std::bit_cast<float>(bits)) || std::isinf(std::bit_cast<float>(bits))) {
      continue;
    }
    ASSERT_EQ(read_back(format_real32(bits)), bits) << std::hex << bits;
  }
  for (const float value : {0.1f, 1.0f, 5000.0f, 1.17549435e-38f}) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (const std::uint32_t near : {bits - 1, bits, bits + 1}) {
      EXPECT_EQ(read_back(format_real32(near)), near);
    }
  }
}

TEST(TraceReal32, ValuesJsonCannotHoldAreStrings) {
  EXPECT_EQ(format_real32(0x7FC00000u), "\"nan\"");
  EXPECT_EQ(format_real32(0x7F800000u), "\"inf\"");
  EXPECT_EQ(format_real32(0xFF800000u), "\"-inf\"");
}

TEST(TraceLine, TimeAndEventFirstThenFieldsInOrder) {
  const TraceEvent splash{1234567,
                          "splash",
                          {{"n", std::int64_t{3}},
                           {"x", real(320.25f)},
                           {"y", real(0.1f)},
                           {"px", std::int64_t{-2}},
                           {"py", std::int64_t{350}}}};
  EXPECT_EQ(format_trace_line(splash),
            R"({"t":1234567,"ev":"splash","n":3,"x":320.25,"y":0.1,"px":-2,"py":350})");

  const TraceEvent key{0, "key", {{"key", TraceHex{std::string_view("\x1b\x00\xff", 3)}}}};
  EXPECT_EQ(format_trace_line(key), R"({"t":0,"ev":"key","key":"1b00ff"})");

  const TraceEvent error{9,
                         "error",
                         {{"text", std::string_view("a\"b\\c\n\x01 何かキー")},
                          {"address", std::string_view("0000:01A2")}}};
  EXPECT_EQ(format_trace_line(error),
            "{\"t\":9,\"ev\":\"error\",\"text\":\"a\\\"b\\\\c\\n\\u0001 何かキー\","
            "\"address\":\"0000:01A2\"}");
}

TEST(TraceWriter, WritesOneLinePerEventAndPutsTheFileInPlace) {
  testing::ScratchFolder scratch;
  const std::string path = scratch.file("trace.jsonl");
  TraceWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  writer.write(TraceEvent{0, "cycle", {{"n", std::int64_t{1}}, {"fall_step", real(7.5f)}}});
  writer.write(
      TraceEvent{17, "end", {{"exit", std::int64_t{0}}, {"reason", std::string_view("esc")}}});
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(writer.finish(error)) << error;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "{\"t\":0,\"ev\":\"cycle\",\"n\":1,\"fall_step\":7.5}\n"
            "{\"t\":17,\"ev\":\"end\",\"exit\":0,\"reason\":\"esc\"}\n");
}

}  // namespace
}  // namespace drops::host

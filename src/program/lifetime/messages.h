// SPDX-License-Identifier: MIT
// Texts of the run-time error stop, the start-up check and the key prompt.
#pragma once

#include <string_view>

namespace drops::lifetime {

struct Message {
  std::string_view utf8;       // for the trace and for people reading the code
  std::string_view shift_jis;  // the bytes the console receives
};

struct NumberedMessage {
  int number;
  Message message;
};

// The text for a run-time error number; "未定義のエラーが発生しました(ERR=??)" when the
// table has none.
const Message& message_for_error(int number);

extern const Message kUndefinedError;
extern const Message kVersionTooOld;
extern const Message kModulePrefix;
extern const Message kAddressPrefix;
extern const Message kPressAnyKey;

}  // namespace drops::lifetime

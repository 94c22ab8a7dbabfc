// SPDX-License-Identifier: MIT
// The keyboard poll: one pending key as a string, or the empty string; never waits.
#pragma once

#include "program/screen/strings.h"

namespace drops::machine {
class Machine;
}

namespace drops::screen {

// The end of redirected standard input met by read_key: the program ends normally.
struct EndOfInput {};

// The next key's string: one byte for a character key, 00h and the key number for a
// function or editing key, both bytes of a two-byte character; the shared empty string
// when none is waiting. With standard input redirected, the next byte of the input (and
// the second byte of a two-byte character); at the end of the input, throws EndOfInput.
TemporaryString read_key(machine::Machine& machine, StringSpace& strings, bool stdin_is_console);

}  // namespace drops::screen

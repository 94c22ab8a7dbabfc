/* SPDX-License-Identifier: MIT */
/* Runs a command in this program's own console and then writes what the console shows:
 * each line of its screen buffer up to the cursor, in UTF-8, trailing spaces cut, and a
 * last line "exit N" with the command's exit status. For the Wine tests, which run it in a
 * console window of their own (wineconsole), where escape sequences are drawn as text.
 *
 *   console_reader OUT_FILE PROGRAM [ARGUMENT...]
 */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* The command line after the reader's own two words, as Windows gave it. */
static wchar_t* command_after_two_words(void) {
  wchar_t* line = GetCommandLineW();
  int words = 0;
  int quoted = 0;
  while (*line && words < 2) {
    while (*line == L' ' || *line == L'\t') ++line;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
      if (*line == L'"') quoted = !quoted;
      ++line;
    }
    ++words;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

int main(int argc, char** argv) {
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  CONSOLE_SCREEN_BUFFER_INFO screen;
  HANDLE console;
  DWORD status = 1;
  FILE* out;
  SHORT row;
  wchar_t* cells;
  char* text;

  if (argc < 3) {
    fprintf(stderr, "usage: console_reader OUT_FILE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  if (!CreateProcessW(NULL, command_after_two_words(), NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                      &process)) {
    fprintf(stderr, "console_reader: the command did not start (%lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &screen)) {
    fprintf(stderr, "console_reader: no console\n");
    return 1;
  }
  out = fopen(argv[1], "wb");
  if (!out) return 1;
  cells = malloc(sizeof(wchar_t) * (size_t)screen.dwSize.X);
  text = malloc(4 * (size_t)screen.dwSize.X + 1);
  for (row = 0; row <= screen.dwCursorPosition.Y; ++row) {
    COORD from;
    DWORD read = 0;
    int length;
    from.X = 0;
    from.Y = row;
    ReadConsoleOutputCharacterW(console, cells, (DWORD)screen.dwSize.X, from, &read);
    while (read > 0 && cells[read - 1] == L' ') --read;
    length =
        WideCharToMultiByte(CP_UTF8, 0, cells, (int)read, text, 4 * screen.dwSize.X, NULL, NULL);
    fwrite(text, 1, (size_t)length, out);
    fputc('\n', out);
  }
  fprintf(out, "exit %lu\n", status);
  fclose(out);
  free(cells);
  free(text);
  return 0;
}

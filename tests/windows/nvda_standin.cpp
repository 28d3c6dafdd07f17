// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for NVDA's controller client, built as nvdaControllerClient64.dll
// for tests: it has the client's four functions, plays NVDA as the test's
// environment says, and writes down every call.
//
// PIVOTRIX_NVDA_STANDIN_LOG: a file every call is appended to, one line each,
// in UTF-8:
//     <function> <answer>[ <text>]
// <function> is the name without "nvdaController_" (testIfRunning,
// speakText, cancelSpeech, brailleMessage), <answer> the status returned (0
// for success), and <text> the text given to speakText or brailleMessage,
// with backslash, line feed and carriage return written as \\, \n and \r.
// Examples: "speakText 0 start game", "testIfRunning 1717".
//
// PIVOTRIX_NVDA_STANDIN_RUNNING: unset or "yes", NVDA runs; "no", NVDA is not
// running; a number N, NVDA runs until the log holds N spoken texts (lines
// "speakText 0 ...") and has quit from then on. Read at every call, so a test
// may change it on the way. While NVDA is not running every function answers
// 1717 (RPC_S_UNKNOWN_IF), an RPC failure as the real client's.
//
// The stand-in keeps no state of its own: a new log is a new NVDA.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr unsigned long not_running = 1717;

std::wstring environment(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(length < value.size() ? length : 0);
  return value;
}

// Texts spoken into the log so far.
long spoken_texts(const std::wstring& log) {
  long count = 0;
  if (FILE* file = _wfopen(log.c_str(), L"rb")) {
    char line[64];
    bool lineStart = true;
    while (std::fgets(line, sizeof line, file) != nullptr) {
      count += lineStart && std::strncmp(line, "speakText 0 ", 12) == 0 ? 1 : 0;
      lineStart = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(file);
  }
  return count;
}

bool running() {
  const std::wstring running = environment(L"PIVOTRIX_NVDA_STANDIN_RUNNING");
  if (running.empty() || running == L"yes") {
    return true;
  }
  if (running == L"no") {
    return false;
  }
  return spoken_texts(environment(L"PIVOTRIX_NVDA_STANDIN_LOG")) <
         std::wcstol(running.c_str(), nullptr, 10);
}

std::string escaped_utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();
  std::string escaped;
  for (const char c : utf8) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

unsigned long answer(const char* function, unsigned long status, const wchar_t* text = nullptr) {
  const std::wstring path = environment(L"PIVOTRIX_NVDA_STANDIN_LOG");
  if (path.empty()) {
    return status;
  }
  std::string line = function;
  line += ' ';
  line += std::to_string(status);
  if (text != nullptr) {
    line += ' ';
    line += escaped_utf8(text);
  }
  line += '\n';
  if (FILE* log = _wfopen(path.c_str(), L"ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
  return status;
}

unsigned long status() { return running() ? 0 : not_running; }

}  // namespace

extern "C" {

__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() {
  return answer("testIfRunning", status());
}

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
  return answer("speakText", status(), text);
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
  return answer("cancelSpeech", status());
}

__declspec(dllexport) unsigned long __stdcall nvdaController_brailleMessage(const wchar_t* text) {
  return answer("brailleMessage", status(), text);
}

}  // extern "C"

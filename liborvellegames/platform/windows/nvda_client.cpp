// SPDX-License-Identifier: GPL-3.0-or-later
// NVDA through its controller client, nvdaControllerClient64.dll, which the
// player puts beside the game and which is loaded at run time.
#include <liborvellegames/platform/file_names.hpp>

#include "dynamic_library.hpp"
#include "screen_reader.hpp"
#include "wide_text.hpp"

namespace liborvellegames::platform {
namespace {

constexpr const wchar_t* client_name = L"nvdaControllerClient64.dll";

// The client's answers are RPC status codes: 0 is success.
struct NvdaClient {
  unsigned long(__stdcall* testIfRunning)();
  unsigned long(__stdcall* speakText)(const wchar_t* text);
  unsigned long(__stdcall* cancelSpeech)();
  unsigned long(__stdcall* brailleMessage)(const wchar_t* message);
};

}  // namespace

std::optional<SpeechBackend> open_nvda(const std::filesystem::path& clientFolder,
                                       std::string& whyNot) {
  const std::filesystem::path path = clientFolder / client_name;
  // A full path, so that only this file is taken; its own dependencies are
  // looked for beside it first.
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    whyNot = utf8_of(path) + " cannot be loaded: " + load_failure();
    return std::nullopt;
  }
  // The client stays loaded for the program's life: it is small, and NVDA
  // is asked before every text whether it runs.
  NvdaClient client{};
  if (!resolve(library, "nvdaController_testIfRunning", client.testIfRunning) ||
      !resolve(library, "nvdaController_speakText", client.speakText) ||
      !resolve(library, "nvdaController_cancelSpeech", client.cancelSpeech) ||
      !resolve(library, "nvdaController_brailleMessage", client.brailleMessage)) {
    whyNot = utf8_of(path) + " lacks a function NVDA's controller client has";
    return std::nullopt;
  }
  if (client.testIfRunning() != 0) {
    whyNot = "it is not running";
    return std::nullopt;
  }
  return SpeechBackend{
      .say =
          [client](const std::string& text, bool /*interrupt*/) {
            // A screen reader's output always cuts off what it is saying.
            const std::wstring wide = wide_of(text);
            client.cancelSpeech();
            if (client.speakText(wide.c_str()) != 0) {
              return false;
            }
            // A braille display shows every text the voice says.
            client.brailleMessage(wide.c_str());
            return true;
          },
      // NVDA speaks on its own, after the game has ended too.
      .sayAndWait = {},
      .cancel = [client] { client.cancelSpeech(); },
      .close = {},
      .mute = {},
      // One local call: NVDA may quit, restart or update while the game runs.
      .ready = [client] { return client.testIfRunning() == 0; },
      .withdraw = {},
  };
}

}  // namespace liborvellegames::platform

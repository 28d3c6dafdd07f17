// SPDX-License-Identifier: GPL-3.0-or-later
// JAWS through its COM automation object, FreedomSci.JawsApi, late-bound
// through IDispatch: nothing of JAWS's is needed to build.
#include <windows.h>

#include <optional>
#include <vector>

#include "com.hpp"
#include "screen_reader.hpp"
#include "wide_text.hpp"

namespace liborvellegames::platform {
namespace {

struct JawsApi {
  std::shared_ptr<IDispatch> jaws;
  DISPID sayString;
  DISPID stopSpeech;
};

// JAWS's main window, there while JAWS runs.
bool jaws_running() { return FindWindowW(L"JFWUI2", nullptr) != nullptr; }

std::optional<DISPID> method(IDispatch& object, const wchar_t* name) {
  auto* names = const_cast<LPOLESTR>(name);
  DISPID id = 0;
  if (FAILED(object.GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id))) {
    return std::nullopt;
  }
  return id;
}

// Calls `method` with `arguments` (IDispatch takes them last first); false
// when the call fails or its answer is false.
bool call(IDispatch& object, DISPID method, std::vector<VARIANT>& arguments) {
  DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
  VARIANT answer;
  VariantInit(&answer);
  const HRESULT result = object.Invoke(method, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       &parameters, &answer, nullptr, nullptr);
  const bool refused = answer.vt == VT_BOOL && answer.boolVal == VARIANT_FALSE;
  VariantClear(&answer);
  return SUCCEEDED(result) && !refused;
}

// SayString(text, flush): JAWS says `text`, cutting off what it is saying.
bool say_string(const JawsApi& api, const std::string& text) {
  const std::wstring wide = wide_of(text);
  std::vector<VARIANT> arguments(2);
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_BOOL;
  arguments[0].boolVal = VARIANT_TRUE;
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_BSTR;
  arguments[1].bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  const bool said = arguments[1].bstrVal != nullptr && call(*api.jaws, api.sayString, arguments);
  VariantClear(&arguments[1]);
  return said;
}

}  // namespace

std::optional<SpeechBackend> open_jaws(std::string& whyNot) {
  if (!initialize_com()) {
    whyNot = "COM cannot be used";
    return std::nullopt;
  }
  CLSID jawsClass;
  if (const HRESULT result = CLSIDFromProgID(L"FreedomSci.JawsApi", &jawsClass); FAILED(result)) {
    whyNot =
        "its automation object FreedomSci.JawsApi is not registered (" + hresult_text(result) + ")";
    return std::nullopt;
  }
  IDispatch* object = nullptr;
  if (const HRESULT result = CoCreateInstance(jawsClass, nullptr, CLSCTX_ALL, IID_IDispatch,
                                              reinterpret_cast<void**>(&object));
      FAILED(result)) {
    whyNot = "its automation object cannot be created (" + hresult_text(result) + ")";
    return std::nullopt;
  }
  JawsApi api{.jaws = owned(object), .sayString = 0, .stopSpeech = 0};
  const auto sayString = method(*object, L"SayString");
  const auto stopSpeech = method(*object, L"StopSpeech");
  if (!sayString || !stopSpeech) {
    whyNot = "its automation object lacks SayString or StopSpeech";
    return std::nullopt;
  }
  api.sayString = *sayString;
  api.stopSpeech = *stopSpeech;
  if (!jaws_running()) {
    whyNot = "it is not running";
    return std::nullopt;
  }
  return SpeechBackend{
      .say = [api](const std::string& text, bool /*interrupt*/) { return say_string(api, text); },
      // JAWS speaks on its own, after the game has ended too.
      .sayAndWait = {},
      .cancel =
          [api] {
            std::vector<VARIANT> none;
            call(*api.jaws, api.stopSpeech, none);
          },
      .close = {},
      .mute = {},
      // A window lookup: JAWS may quit or restart while the game runs.
      .ready = jaws_running,
      .withdraw = {},
  };
}

}  // namespace liborvellegames::platform

// SPDX-License-Identifier: GPL-3.0-or-later
// Orca's settings file: any bytes are read without a fault, either as a voice
// within Speech Dispatcher's scales whose language is fit for a protocol's
// line, or as nothing with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "orca_settings.hpp"

namespace {

bool on_scale(const std::optional<int>& value) {
  return !value || (*value >= -100 && *value <= 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string whyNot;
  const auto voice = liborvellegames::platform::orca_voice(
      std::string_view(reinterpret_cast<const char*>(data), size), whyNot);
  if (voice.has_value() == !whyNot.empty()) {
    std::abort();
  }
  if (voice && (!on_scale(voice->rate) || !on_scale(voice->pitch) || !on_scale(voice->volume) ||
                voice->language.find_first_of(" \r\n") != std::string::npos)) {
    std::abort();
  }
  return 0;
}

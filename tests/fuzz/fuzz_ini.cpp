// SPDX-License-Identifier: GPL-3.0-or-later
// The INI reader: any text parses, and what it gives survives a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace detail = liborvellegames::detail;
  const auto store = detail::parse_ini({reinterpret_cast<const char*>(data), size});
  if (detail::parse_ini(detail::format_ini(store)) != store) {
    std::abort();
  }
  return 0;
}

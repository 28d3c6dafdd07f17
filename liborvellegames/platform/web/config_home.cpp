// SPDX-License-Identifier: GPL-3.0-or-later
// The page keeps its settings in the browser's IndexedDB: the configuration
// home is a folder of the page's file system that is read from there once
// and written back after each file moved into it (the settings are replaced
// by a move). Where the browser refuses storage (a private window), the
// folder stays in memory and the settings last the session.
#include <emscripten.h>

#include <liborvellegames/platform/config_home.hpp>
#include <stdexcept>

namespace liborvellegames::platform {
namespace {

constexpr const char* web_config_home = "/home/web_user/.config";

// 1 once the folder is read from IndexedDB, 0 when the browser refuses it.
// clang-format off
EM_ASYNC_JS(int, mount_stored_folder, (const char* where), {
  const folder = UTF8ToString(where);
  FS.mkdirTree(folder);
  try {
    if (!window.indexedDB) {
      return 0;
    }
    FS.mount(IDBFS, {}, folder);
    await new Promise((resolve, reject) =>
      FS.syncfs(true, (error) => (error ? reject(error) : resolve())));
  } catch (error) {
    try {
      FS.unmount(folder);
    } catch (notMounted) {
    }
    return 0;
  }
  // Each move into the folder (a settings file replaced) is written back;
  // the page marks itself busy until it is.
  const move = FS.rename;
  FS.rename = (from, to) => {
    move(from, to);
    if (to.startsWith(folder + "/")) {
      Module.storing = (Module.storing || 0) + 1;
      FS.syncfs(false, () => { Module.storing -= 1; });
    }
  };
  return 1;
});
// clang-format on

bool stored = false;

}  // namespace

std::string configuration_home() {
  if (!stored && mount_stored_folder(web_config_home) == 0) {
    throw std::runtime_error("the browser keeps no storage for this page");
  }
  stored = true;
  return web_config_home;
}

}  // namespace liborvellegames::platform

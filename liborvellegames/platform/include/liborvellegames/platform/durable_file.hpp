// SPDX-License-Identifier: GPL-3.0-or-later
// Files written so that a crash leaves the old one or the whole new one.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace liborvellegames::platform {

// Replaces `path`, which is `what` in the caller's words ("the settings
// file"), as the errors name it, with `content` so that readers, and the
// disk after a crash, see the old file or the whole new one; the new file
// keeps the old one's permissions, and a first one is private. Throws
// std::system_error, saying what was being done, when the system fails; the
// old file then stays as it was, and no temporary is left beside it. Once the
// new file is in place nothing throws: when the system cannot then put the
// change of name on the disk, readers see the new file, a crash could yet
// bring the old one back, and the system's reason is returned.
[[nodiscard]] std::error_code replace_file_durably(const std::string& path,
                                                   std::string_view content, std::string_view what);

}  // namespace liborvellegames::platform

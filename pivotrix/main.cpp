#include <liborvellegames/liborvellegames.hpp>

#include "../liborvellegames/platform/events.hpp"

#include <exception>
#include <iostream>

namespace lib = liborvellegames;

int main() {
  try {
    lib::initialize_library();
    const lib::SoundBank sounds = lib::initialize_gui("Pivotrix");
    for (;;) {
      const auto event = lib::platform::wait_event();
      if (event.key_press && event.key == lib::platform::Key::escape) {
        lib::exit_game();
      }
    }
  } catch (const lib::ExitRequest& request) {
    return request.status;
  } catch (const std::exception& failure) {
    std::cerr << "Pivotrix cannot go on: " << failure.what() << std::endl;
    lib::speak(std::string("Pivotrix cannot go on: ") + failure.what());
    return 1;
  }
}

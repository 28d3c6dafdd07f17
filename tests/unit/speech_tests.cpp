#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "speech.hpp"
#include "speech_dispatcher_client.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
using lib::SpeechProvider;

// ---- Choosing the provider -------------------------------------------------------

// What opening a speech service finds.
enum class Service {
  present,
  absent,         // its client library is missing
  unconnectable,  // its library loads but no service answers
};

// Every open attempt and every said text, tagged with the service's name.
struct SpeechLog {
  std::vector<std::string> opened;
  std::vector<std::string> said;
};

detail::SpeechCandidate candidate(SpeechProvider provider, const std::string& name, Service service,
                                  SpeechLog& log) {
  return {provider, [name, service, &log]() -> std::optional<platform::SpeechBackend> {
            log.opened.push_back(name);
            if (service != Service::present) {
              return std::nullopt;
            }
            return platform::SpeechBackend{
                .say = [name, &log](const std::string& text,
                                    bool /*interrupt*/) { log.said.push_back(name + ": " + text); },
                .close = {}};
          }};
}

struct ChoiceCase {
  const char* name;
  Service dispatcher;
  Service screenReader;
  std::optional<SpeechProvider> chosen;
  std::vector<std::string> opened;
};

class ChooseSpeechProviderTest : public ::testing::TestWithParam<ChoiceCase> {
 protected:
  // The backend chosen here must not outlive this test's log.
  test_support::Fakes fakes;

  SpeechLog log;
  std::optional<SpeechProvider> choose() {
    return detail::choose_speech_provider(
        {candidate(SpeechProvider::speech_dispatcher, "dispatcher", GetParam().dispatcher, log),
         candidate(SpeechProvider::screen_reader, "screen reader", GetParam().screenReader, log)});
  }
};

TEST_P(ChooseSpeechProviderTest, OpensInOrderAndTheFirstPresentOneSpeaks) {
  EXPECT_EQ(choose(), GetParam().chosen);
  EXPECT_EQ(log.opened, GetParam().opened);

  lib::speak("hello");

  std::vector<std::string> said;
  if (GetParam().chosen) {
    EXPECT_EQ(lib::speech_provider(), *GetParam().chosen);
    said.push_back(GetParam().opened.back() + ": hello");
  }
  EXPECT_EQ(log.said, said);
}

constexpr auto dispatcher = SpeechProvider::speech_dispatcher;
constexpr auto screen_reader = SpeechProvider::screen_reader;
const std::vector<std::string> dispatcher_only{"dispatcher"};
const std::vector<std::string> both{"dispatcher", "screen reader"};

INSTANTIATE_TEST_SUITE_P(
    Services, ChooseSpeechProviderTest,
    ::testing::Values(
        ChoiceCase{"BothPresent", Service::present, Service::present, dispatcher, dispatcher_only},
        ChoiceCase{"ReaderAbsent", Service::present, Service::absent, dispatcher, dispatcher_only},
        ChoiceCase{"ReaderUnconnectable", Service::present, Service::unconnectable, dispatcher,
                   dispatcher_only},
        ChoiceCase{"DispatcherAbsent", Service::absent, Service::present, screen_reader, both},
        ChoiceCase{"DispatcherUnconnectable", Service::unconnectable, Service::present,
                   screen_reader, both},
        ChoiceCase{"BothAbsent", Service::absent, Service::absent, std::nullopt, both},
        ChoiceCase{"BothUnconnectable", Service::unconnectable, Service::unconnectable,
                   std::nullopt, both},
        ChoiceCase{"AbsentThenUnconnectable", Service::absent, Service::unconnectable, std::nullopt,
                   both},
        ChoiceCase{"UnconnectableThenAbsent", Service::unconnectable, Service::absent, std::nullopt,
                   both}),
    test_support::case_name<ChoiceCase>);

// ---- speak() ----------------------------------------------------------------------

TEST(SpeakTest, InterruptsUnlessToldNotToAndPassesTheTextUnchanged) {
  const test_support::Fakes fakes;
  const auto& record = fakes.speech;

  lib::speak("first");
  lib::speak("second", false);
  lib::speak("line one\nline two\n");

  EXPECT_EQ(record->said, (std::vector<std::string>{"first", "second", "line one\nline two\n"}));
  EXPECT_EQ(record->interrupted, (std::vector<bool>{true, false, true}));
}

// ---- The Speech Dispatcher backend over a fake client library --------------------

// Calls the fake client library received, in order.
std::vector<std::string> spdCalls;
bool spdOpenFails = false;
SPDConnection fakeConnection{};

std::string connection_tag(SPDConnection* connection) {
  return connection == &fakeConnection ? "" : " on a foreign connection";
}

SPDConnection* fake_open(const char*, const char*, const char*, SPDConnectionMode) {
  spdCalls.emplace_back("open");
  return spdOpenFails ? nullptr : &fakeConnection;
}

int fake_cancel(SPDConnection* connection) {
  spdCalls.push_back("cancel" + connection_tag(connection));
  return 0;
}

int fake_say(SPDConnection* connection, SPDPriority priority, const char* text) {
  spdCalls.push_back(std::string(priority == SPD_MESSAGE ? "say message " : "say other ") + text +
                     connection_tag(connection));
  return 0;
}

void fake_close(SPDConnection* connection) {
  spdCalls.push_back("close" + connection_tag(connection));
}

constexpr platform::SpeechDispatcherApi fake_api{
    .open = fake_open, .cancel = fake_cancel, .say = fake_say, .close = fake_close};

class SpeechDispatcherBackendTest : public ::testing::Test {
 protected:
  test_support::Fakes fakes;

  void SetUp() override {
    spdCalls.clear();
    spdOpenFails = false;
  }
  // The calls after the connection was opened.
  static std::vector<std::string> calls_after_open() {
    return {spdCalls.begin() + (spdCalls.empty() ? 0 : 1), spdCalls.end()};
  }
};

TEST_F(SpeechDispatcherBackendTest, NoBackendWhenNoServiceAnswers) {
  spdOpenFails = true;
  EXPECT_FALSE(platform::connect_speech_dispatcher(fake_api).has_value());
  EXPECT_EQ(spdCalls, std::vector<std::string>{"open"});
}

struct SayCase {
  const char* name;
  bool interrupt;
  std::vector<std::string> calls;
};

class SpeechDispatcherSayTest : public SpeechDispatcherBackendTest,
                                public ::testing::WithParamInterface<SayCase> {};

TEST_P(SpeechDispatcherSayTest, SendsTheTextAsAMessage) {
  const auto backend = platform::connect_speech_dispatcher(fake_api);
  ASSERT_TRUE(backend.has_value());
  ASSERT_EQ(spdCalls, std::vector<std::string>{"open"});

  backend->say("Level 2.\nThree moves left.", GetParam().interrupt);

  EXPECT_EQ(calls_after_open(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, SpeechDispatcherSayTest,
    ::testing::Values(
        SayCase{"Interrupting", true, {"cancel", "say message Level 2.\nThree moves left."}},
        SayCase{"Queued", false, {"say message Level 2.\nThree moves left."}}),
    test_support::case_name<SayCase>);

TEST_F(SpeechDispatcherBackendTest, ClosesOnceAndSaysNothingAfterwards) {
  const auto backend = platform::connect_speech_dispatcher(fake_api);
  ASSERT_TRUE(backend.has_value());
  const platform::SpeechBackend copy = *backend;

  backend->close();
  backend->close();
  backend->say("too late", true);
  copy.say("too late", false);
  copy.close();

  EXPECT_EQ(calls_after_open(), std::vector<std::string>{"close"});
}

TEST_F(SpeechDispatcherBackendTest, SpeakAndShutdownGoThroughTheChosenConnection) {
  ASSERT_EQ(detail::choose_speech_provider(
                {{SpeechProvider::speech_dispatcher,
                  [] { return platform::connect_speech_dispatcher(fake_api); }}}),
            SpeechProvider::speech_dispatcher);

  lib::speak("hello", false);
  detail::close_speech();
  lib::speak("after shutdown");
  detail::close_speech();

  EXPECT_EQ(calls_after_open(), (std::vector<std::string>{"say message hello", "close"}));
}

// initialize_library() with no speech service at all needs both client
// libraries hidden from the process; the end-to-end tests run the game that
// way.

}  // namespace

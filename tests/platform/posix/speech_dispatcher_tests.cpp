// SPDX-License-Identifier: GPL-3.0-or-later
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <liborvellegames/platform/speech_language.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../../support/scripted_daemon.hpp"
#include "../../support/test_support.hpp"
#include "dispatcher_link.hpp"
#include "speech.hpp"
#include "speech_dispatcher_client.hpp"

namespace {

using test_support::PrintTo;

namespace lib = liborvellegames;
namespace detail = liborvellegames::detail;
namespace platform = liborvellegames::platform;
using lib::SpeechProvider;
using platform::DaemonState;
using test_support::Answers;
using test_support::on;
using test_support::ScriptedDaemon;
using test_support::SpeechDispatcherBackendTest;

// The first write on a connection: who we are, the message priority and
// the events that tell whether speech begins.
std::string handshake(int connection) {
  const passwd* user = getpwuid(getuid());
  return on(connection, "SET SELF CLIENT_NAME " + std::string(user->pw_name) +
                            ":liborvellegames:main\r\n"
                            "SET SELF PRIORITY MESSAGE\r\n"
                            "SET SELF NOTIFICATION BEGIN on\r\n"
                            "SET SELF NOTIFICATION END on\r\n"
                            "SET SELF NOTIFICATION CANCEL on\r\n");
}

// The write that says `text`, cutting off what is said first or not.
std::string speak_write(int connection, const std::string& text, bool interrupt = false) {
  return on(connection, std::string(interrupt ? "CANCEL SELF\r\n" : "") + "SPEAK\r\n" +
                            platform::ssip_data(text));
}

struct StartCase {
  const char* name;
  DaemonState state;
  bool spawns;
  Answers answers;
  bool connected;
  std::vector<std::string> calls;
  platform::SpeechClock::duration spawnTakes{};
};

class SpeechDispatcherStartTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<StartCase> {};

TEST_P(SpeechDispatcherStartTest, ConnectsOnlyToADaemonThatAnswersWithinTheStartUpBound) {
  daemon.state = GetParam().state;
  daemon.spawns = GetParam().spawns;
  daemon.answers[1] = GetParam().answers;

  daemon.spawnTakes = GetParam().spawnTakes;
  std::string whyNot;
  bounded(platform::startup_bound,
          [&] { backend = platform::connect_speech_dispatcher(daemon.api(), whyNot); });

  EXPECT_EQ(backend.has_value(), GetParam().connected);
  EXPECT_EQ(daemon.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, SpeechDispatcherStartTest,
    ::testing::Values(
        StartCase{"Answering",
                  DaemonState::answering,
                  false,
                  Answers::promptly,
                  true,
                  {"connect", handshake(1)}},
        // The library may still start a daemon where none listens.
        StartCase{"AbsentAndSpawned",
                  DaemonState::absent,
                  true,
                  Answers::promptly,
                  true,
                  {"connect", "spawn", "connect", handshake(1)}},
        // The daemon's start and the first connection share the start-up bound.
        StartCase{"AbsentAndSpawnedSlowly",
                  DaemonState::absent,
                  true,
                  Answers::promptly,
                  true,
                  {"connect", "spawn", "connect", handshake(1)},
                  std::chrono::milliseconds(1500)},
        StartCase{"AbsentAndNotSpawned",
                  DaemonState::absent,
                  false,
                  Answers::promptly,
                  false,
                  {"connect", "spawn"}},
        StartCase{"Silent", DaemonState::silent, false, Answers::promptly, false, {"connect"}},
        StartCase{"SetUpRefused",
                  DaemonState::answering,
                  false,
                  Answers::refusing,
                  false,
                  {"connect", handshake(1), on(1, "close")}},
        // Takes the connection and never answers the greeting.
        StartCase{"Stalling",
                  DaemonState::answering,
                  false,
                  Answers::later,
                  false,
                  {"connect", handshake(1), on(1, "close")}}),
    test_support::case_name<StartCase>);

TEST_F(SpeechDispatcherBackendTest, SendsEachTextInOneWriteAndTakesTheRepliesLater) {
  connect();

  say("Level 2.\nThree moves left.");
  say("queued", false);
  say(".");

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{speak_write(1, "Level 2.\nThree moves left.", true),
                                      speak_write(1, "queued"), speak_write(1, ".", true)}));
}

TEST_F(SpeechDispatcherBackendTest, ADaemonSlowToAnswerKeepsItsConnectionWithinItsPatience) {
  connect();
  daemon.answers[1] = Answers::later;

  say("one");
  daemon.clock += std::chrono::milliseconds(900);
  say("two");
  daemon.answers[1] = Answers::promptly;
  daemon.clock += std::chrono::milliseconds(900);
  say("three");
  say("four");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{
                              speak_write(1, "one", true), speak_write(1, "two", true),
                              speak_write(1, "three", true), speak_write(1, "four", true)}));
}

// A text that goes out in three pieces.
std::string three_pieces() {
  std::string text;
  while (text.size() < 2 * platform::piece_bytes + 100) {
    text += "word ";
  }
  return text;
}

// The daemon answers a piece's first lines while its last are still being
// written: the replies are matched from the piece's first byte on, so the
// connection stays and the next text goes out on it after its CANCEL.
TEST_F(SpeechDispatcherBackendTest, RepliesToAPieceWrittenInPartsAreTakenInOrder) {
  connect();
  daemon.takesAtMost = 1000;
  const std::string text = three_pieces();

  say(text);
  daemon.clock += std::chrono::seconds(2);
  daemon.calls.clear();
  say("next");

  EXPECT_TRUE(backend->ready());
  EXPECT_EQ(daemon.calls, std::vector<std::string>{speak_write(1, "next", true)});
}

TEST_F(SpeechDispatcherBackendTest, EveryByteOfAPartialWriteGoesOutInOrder) {
  connect();
  daemon.takesAtMost = 1000;
  const std::string text = three_pieces();

  say(text);

  std::string written;
  for (const auto& call : daemon.calls) {
    ASSERT_TRUE(call.starts_with("1: "));
    EXPECT_LE(call.size() - 3, 1000U);
    written += call.substr(3);
  }
  const auto pieces = platform::speech_pieces(text, platform::piece_bytes);
  ASSERT_EQ(pieces.size(), 3U);
  std::string expected = "CANCEL SELF\r\n";
  for (const auto& piece : pieces) {
    expected += "SPEAK\r\n" + platform::ssip_data(piece);
  }
  EXPECT_EQ(written, expected);
}

struct FaultCase {
  const char* name;
  Answers answers;
  bool unwritable;
  std::vector<std::string> calls;
};

class SpeechDispatcherFaultTest : public SpeechDispatcherBackendTest,
                                  public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpeechDispatcherFaultTest, SaysTheTextOnANewConnectionSetUpTheSameWay) {
  connect();
  say("hello");
  daemon.answers[1] = GetParam().answers;
  if (GetParam().unwritable) {
    daemon.unwritable.insert(1);
  }

  say("again");
  say("and on");

  std::vector<std::string> calls{speak_write(1, "hello", true)};
  calls.insert(calls.end(), GetParam().calls.begin(), GetParam().calls.end());
  calls.insert(calls.end(), {on(1, "close"), "connect", handshake(2), speak_write(2, "again"),
                             speak_write(2, "and on", true)});
  EXPECT_EQ(daemon.calls, calls);
}

INSTANTIATE_TEST_SUITE_P(Faults, SpeechDispatcherFaultTest,
                         ::testing::Values(FaultCase{"WriteFails",
                                                     Answers::promptly,
                                                     true,
                                                     {speak_write(1, "again", true)}},
                                           FaultCase{"ConnectionClosed", Answers::gone, false, {}}),
                         test_support::case_name<FaultCase>);

TEST_F(SpeechDispatcherBackendTest, ADaemonThatOwesRepliesForASecondIsLeftForANewConnection) {
  connect();
  daemon.answers[1] = Answers::later;

  say("one");
  daemon.clock += std::chrono::seconds(1);
  say("two");
  say("three");

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{speak_write(1, "one", true), on(1, "close"),
                                                    "connect", handshake(2), speak_write(2, "two"),
                                                    speak_write(2, "three", true)}));
}

TEST_F(SpeechDispatcherBackendTest, WhileTheDaemonIsAwayEachSpeakOnlyKnocksAgain) {
  connect();
  daemon.state = DaemonState::absent;
  daemon.answers[1] = Answers::gone;

  EXPECT_FALSE(say("gone"));
  EXPECT_FALSE(say("still gone"));
  daemon.state = DaemonState::silent;
  EXPECT_FALSE(say("hung"));
  daemon.state = DaemonState::answering;
  EXPECT_TRUE(say("back"));
  EXPECT_TRUE(say("and on"));

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{on(1, "close"), "connect", "connect", "connect",
                                                    "connect", handshake(2), speak_write(2, "back"),
                                                    speak_write(2, "and on", true)}));
}

TEST_F(SpeechDispatcherBackendTest, ADaemonThatTakesTheConnectionButStallsCostsEachSpeakItsBound) {
  connect();
  daemon.answers[1] = Answers::gone;
  daemon.answers[2] = Answers::later;
  daemon.answers[3] = Answers::later;

  say("one");
  say("two");

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{on(1, "close"), "connect", handshake(2), on(2, "close"),
                                      "connect", handshake(3), on(3, "close")}));
}

TEST_F(SpeechDispatcherBackendTest, ClosesOnceAndSaysNothingAfterwards) {
  connect();
  const platform::SpeechBackend copy = *backend;

  backend->close();
  backend->close();
  backend->say("too late", true);
  copy.say("too late", false);
  copy.sayAndWait("too late", 1.0);
  copy.close();

  EXPECT_EQ(daemon.calls, std::vector<std::string>{on(1, "close")});
  EXPECT_FALSE(copy.mute());
}

struct WaitCase {
  const char* name;
  std::string events;
  std::string earlyEvents;
  bool waitsItsAll;
};

class SpeechDispatcherWaitTest : public SpeechDispatcherBackendTest,
                                 public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SpeechDispatcherWaitTest, WaitsForTheEndOfItsOwnMessage) {
  connect();
  say("earlier");
  daemon.events = GetParam().events;
  daemon.earlyEvents = GetParam().earlyEvents;
  const auto start = daemon.clock;

  bounded(std::chrono::seconds(10), [&] { backend->sayAndWait("bye", 10.0); });
  const bool waitedItsAll = daemon.clock == start + std::chrono::seconds(10);
  say("after");

  EXPECT_EQ(waitedItsAll, GetParam().waitsItsAll);
  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{speak_write(1, "earlier", true), speak_write(1, "bye", true),
                                      speak_write(1, "after", true)}));
}

// The message waited for is the second one: "earlier" is the first.
INSTANTIATE_TEST_SUITE_P(
    Events, SpeechDispatcherWaitTest,
    ::testing::Values(WaitCase{"Spoken", "702-2\r\n702-4\r\n702 END\r\n", "", false},
                      WaitCase{"CutOff", "703-2\r\n703-4\r\n703 CANCELED\r\n", "", false},
                      // The daemon may report a message before it gives its id.
                      WaitCase{"SpokenBeforeItsId", "", "702-2\r\n702-4\r\n702 END\r\n", false},
                      WaitCase{"OtherMessagesOnly", "702-1\r\n702-4\r\n702 END\r\n", "", true},
                      WaitCase{"NothingMore", "", "", true}),
    test_support::case_name<WaitCase>);

TEST_F(SpeechDispatcherBackendTest, SpeakAndShutdownGoThroughTheChosenConnection) {
  ASSERT_EQ(detail::choose_speech_provider({{"Speech Dispatcher", SpeechProvider::speech_dispatcher,
                                             [this](std::string& whyNot) {
                                               return platform::connect_speech_dispatcher(
                                                   daemon.api(), whyNot);
                                             }}}),
            SpeechProvider::speech_dispatcher);
  daemon.calls.clear();

  lib::speak("hello", false);
  detail::close_speech();
  lib::speak("after shutdown");
  lib::speak_and_wait("after shutdown", 1.0);
  detail::close_speech();

  EXPECT_EQ(daemon.calls, (std::vector<std::string>{speak_write(1, "hello"), on(1, "close")}));
}

// ---- Whether the daemon speaks at all ---------------------------------------------

using std::chrono::milliseconds;

struct MuteCase {
  const char* name;
  std::function<void(ScriptedDaemon&, platform::SpeechBackend&)> script;
  bool mute;
  bool ready;
};

class SpeechDispatcherMuteTest : public SpeechDispatcherBackendTest,
                                 public ::testing::WithParamInterface<MuteCase> {};

// Only a daemon that refuses is given up; one that begins nothing in time,
// or owes a reply and has sent nothing for its patience, is away until it
// begins or answers again.
TEST_P(SpeechDispatcherMuteTest, ADaemonThatRefusesIsMuteAndOneThatBeginsNothingInTimeIsAway) {
  connect();
  GetParam().script(daemon, *backend);
  EXPECT_EQ(backend->mute(), GetParam().mute);
  EXPECT_EQ(backend->ready(), GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, SpeechDispatcherMuteTest,
    ::testing::Values(MuteCase{"Speaking",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.clock += std::chrono::hours(1);
                               },
                               false, true},
                      MuteCase{"Refusing",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.answers[1] = Answers::refusing;
                                 backend.say("one", true);
                               },
                               true, true},
                      MuteCase{"NotBegunYet",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.beginning = false;
                                 backend.say("one", true);
                                 daemon.clock += platform::unbegun_bound - milliseconds(1);
                               },
                               false, true},
                      MuteCase{"NeverBegun",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.beginning = false;
                                 backend.say("one", true);
                                 daemon.clock += platform::unbegun_bound;
                               },
                               false, false},
                      // As Speech Dispatcher does when its audio output cannot open: the
                      // first message begins and never ends, the next never begin.
                      MuteCase{"BegunNeverEndedAndTheNextNeverBegun",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.beginning = false;
                                 backend.say("two", true);
                                 daemon.clock += platform::unbegun_bound;
                               },
                               false, false},
                      MuteCase{"QueuedBehindOneBeingSpoken",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.beginning = false;
                                 daemon.clock += std::chrono::hours(1);
                                 daemon.events = "702-1\r\n702-4\r\n702 END\r\n";
                                 backend.say("two", false);
                                 daemon.clock += platform::unbegun_bound - milliseconds(1);
                               },
                               false, true},
                      // Speech of another program (a screen reader reading on) ahead of
                      // ours, once the daemon has shown that it speaks: waited for.
                      MuteCase{"BusyAfterSpeakingOneOfOursToItsEnd",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 daemon.beginning = false;
                                 daemon.events = "702-1\r\n702-4\r\n702 END\r\n";
                                 backend.say("two", false);
                                 daemon.clock += std::chrono::hours(1);
                               },
                               false, true},
                      MuteCase{"BusyAfterBeginningTwoOfOurs",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 backend.say("one", true);
                                 backend.say("two", true);
                                 daemon.beginning = false;
                                 backend.say("three", true);
                                 daemon.clock += std::chrono::hours(1);
                               },
                               false, true},
                      MuteCase{"NeverBegunAnHourLater",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.beginning = false;
                                 backend.say("one", true);
                                 daemon.clock += std::chrono::hours(1);
                               },
                               false, false},
                      MuteCase{"RefusedWhileWaiting",
                               [](ScriptedDaemon& daemon, platform::SpeechBackend& backend) {
                                 daemon.answers[1] = Answers::refusing;
                                 backend.sayAndWait("bye", 10.0);
                               },
                               true, true}),
    test_support::case_name<MuteCase>);

// What a daemon that is away holds of ours is cancelled, and an empty message
// queued behind the cancel tells when it speaks again.
TEST_F(SpeechDispatcherBackendTest, AWithdrawnDaemonIsAwayUntilItBeginsTheEmptyMessage) {
  for (const bool begins : {false, true}) {
    SCOPED_TRACE(begins ? "it begins" : "it never begins");
    if (backend) {
      backend->close();
    }
    daemon = ScriptedDaemon();
    connect();
    daemon.beginning = false;
    say("one");
    daemon.clock += platform::unbegun_bound;
    ASSERT_FALSE(backend->ready());
    daemon.beginning = begins;
    daemon.calls.clear();

    backend->withdraw();
    if (!begins) {
      backend->withdraw();  // still away: nothing more to take back
    }
    daemon.clock += std::chrono::hours(1);

    EXPECT_EQ(daemon.calls, std::vector<std::string>{speak_write(1, "", true)});
    EXPECT_EQ(backend->ready(), begins);
    EXPECT_FALSE(backend->mute());
  }
}

// ---- The player's voice -------------------------------------------------------

struct LanguageCase {
  const char* name;
  std::string texts;   // the texts' language, empty for English
  std::string player;  // the screen reader's voice's
  std::string locale;
  std::string asked;     // asked for at once
  std::string regional;  // asked for once a voice is found to speak it
};

class DispatcherLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(DispatcherLanguageTest, ThePlayersVoiceElseTheLocalesRegionWhereTheLanguagesAgree) {
  std::string regional;
  EXPECT_EQ(platform::dispatcher_language(GetParam().texts, GetParam().player, GetParam().locale,
                                          regional),
            GetParam().asked);
  EXPECT_EQ(regional, GetParam().regional);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DispatcherLanguageTest,
    ::testing::Values(LanguageCase{"AmericanLocale", "", "", "en_US.UTF-8", "en", "en-US"},
                      LanguageCase{"AustrianLocale", "de", "", "de_AT.UTF-8@euro", "de", "de-AT"},
                      LanguageCase{"RegionOfTheCatalogue", "pt-BR", "", "C.UTF-8", "pt", "pt-BR"},
                      LanguageCase{"PlainLocale", "", "", "C.UTF-8", "", ""},
                      LanguageCase{"PlainLanguage", "de", "", "de", "de", ""},
                      // English texts under a French locale whose catalogue is missing.
                      LanguageCase{"AnotherLanguagesRegion", "", "", "fr_FR.UTF-8", "", ""},
                      LanguageCase{"OrcasVoice", "", "en-us", "en_GB.UTF-8", "en-us", ""},
                      LanguageCase{"OrcasVoiceInAnotherLanguage", "de", "en-us", "de_DE.UTF-8",
                                   "de", "de-DE"},
                      LanguageCase{"OddRegion", "", "", "en_U$S.UTF-8", "", ""}),
    test_support::case_name<LanguageCase>);

struct VoiceListCase {
  const char* name;
  std::string sent;   // the daemon's bytes, the voice list among them
  std::string asked;  // the language asked for after it, if any
};

class VoiceListTest : public ::testing::TestWithParam<VoiceListCase> {};

// The list is read a few bytes at a time, its lines cut across reads.
TEST_P(VoiceListTest, AsksForTheFirstVoiceOfTheRegionAsTheDaemonSpellsIt) {
  platform::DispatcherLink link;
  std::string sent = GetParam().sent;
  link.api.receive = [&sent](int) -> std::optional<std::string> {
    std::string piece = sent.substr(0, 5);
    sent.erase(0, piece.size());
    return piece;
  };
  link.api.now = platform::SpeechClock::now;
  link.socket = 1;
  link.language = "en";
  link.regionalLanguage = "en-US";
  link.unbegun["7"] = link.api.now();
  link.owed.push_back({platform::Reply::voices, link.api.now()});
  while (!sent.empty()) {
    platform::take_daemon_input(link);
  }
  EXPECT_FALSE(platform::owes_voice_list(link));
  EXPECT_TRUE(link.regionalLanguage.empty());
  EXPECT_EQ(link.language, GetParam().asked.empty() ? "en" : GetParam().asked);
  ASSERT_EQ(link.outbox.size(), GetParam().asked.empty() ? 0U : 1U);
  if (!GetParam().asked.empty()) {
    EXPECT_EQ(link.outbox.front().bytes, "SET SELF LANGUAGE " + GetParam().asked + "\r\n");
  }
  // The event before the list is taken as an event, not as a voice.
  EXPECT_TRUE(link.speaking.contains("7"));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, VoiceListTest,
    ::testing::Values(
        VoiceListCase{
            "RegionSpoken",
            "701-7\r\n701-1\r\n701 BEGIN\r\n249-English\ten\tnone\r\n"
            "249-English (America)+Max\ten-us\tMax\r\n249-English (America)\tEN-US\tnone\r\n"
            "249 OK VOICE LIST SENT\r\n",
            "en-us"},
        VoiceListCase{"RegionNotSpoken",
                      "701-7\r\n701-1\r\n701 BEGIN\r\n249-English\ten\tnone\r\n"
                      "249-Lojban\tjbo\r\n249-Nameless\r\n249 OK VOICE LIST SENT\r\n",
                      ""}),
    test_support::case_name<VoiceListCase>);

// The player's rate, pitch and volume go with every connection's set-up; a
// setting the daemon refuses only leaves its default.
TEST_F(SpeechDispatcherBackendTest, ThePlayersVoiceIsSetOnEachConnectionAndARefusalIsNoMuteness) {
  platform::set_player_voice({.rate = 42, .pitch = -10, .volume = {}, .language = "en-us"});
  daemon.refuses = {"SET SELF PITCH"};
  std::string whyNot;
  backend = platform::connect_speech_dispatcher(daemon.api(), whyNot);
  platform::set_player_voice({});
  ASSERT_TRUE(backend.has_value()) << whyNot;
  say("one");
  EXPECT_FALSE(backend->mute());
  daemon.answers[1] = Answers::gone;
  say("two");

  const std::string voice = "SET SELF RATE 42\r\nSET SELF PITCH -10\r\nSET SELF LANGUAGE en-us\r\n";
  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{"connect", handshake(1), on(1, voice),
                                      speak_write(1, "one", true), on(1, "close"), "connect",
                                      handshake(2), on(2, voice), speak_write(2, "two")}));
  EXPECT_FALSE(backend->mute());
}

// The player's speech volume scales the voice's, from the daemon's quietest.
struct DispatcherVolumeCase {
  const char* name;
  std::optional<int> voice;
  double level;
  std::optional<int> sent;
};

class DispatcherVolumeTest : public ::testing::TestWithParam<DispatcherVolumeCase> {};

TEST_P(DispatcherVolumeTest, ScalesTheVoicesVolume) {
  EXPECT_EQ(platform::dispatcher_volume(GetParam().voice, GetParam().level), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, DispatcherVolumeTest,
    ::testing::Values(DispatcherVolumeCase{"FullLeavesTheDaemonsDefault", {}, 1.0, {}},
                      DispatcherVolumeCase{"FullLeavesThePlayersVoice", 40, 1.0, 40},
                      DispatcherVolumeCase{"HalfOfTheDaemonsDefault", {}, 0.5, 0},
                      DispatcherVolumeCase{"HalfOfThePlayersVoice", 40, 0.5, -30},
                      DispatcherVolumeCase{"SilentIsTheQuietest", 40, 0.0, -100},
                      DispatcherVolumeCase{"AboveTheScaleIsItsTop", 115, 0.5, 0}),
    test_support::case_name<DispatcherVolumeCase>);

// A change goes out on the connection at once, and every later connection
// sets it up with the rest of the voice.
TEST_F(SpeechDispatcherBackendTest, TheSpeechVolumeIsSetNowAndOnEachLaterConnection) {
  platform::set_player_voice({.rate = {}, .pitch = {}, .volume = 40, .language = ""});
  std::string whyNot;
  backend = platform::connect_speech_dispatcher(daemon.api(), whyNot);
  platform::set_player_voice({});
  ASSERT_TRUE(backend.has_value()) << whyNot;
  backend->setVolume(0.5);
  daemon.answers[1] = Answers::gone;
  say("two");

  EXPECT_EQ(daemon.calls,
            (std::vector<std::string>{"connect", handshake(1), on(1, "SET SELF VOLUME 40\r\n"),
                                      on(1, "SET SELF VOLUME -30\r\n"), on(1, "close"), "connect",
                                      handshake(2), on(2, "SET SELF VOLUME -30\r\n"),
                                      speak_write(2, "two")}));
}

}  // namespace

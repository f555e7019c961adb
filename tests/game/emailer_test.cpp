/*
 * Follows an e-mail invitation from the address typed in the dialog to the request a server
 * receives. One test uses the makers' server and reads its outbox back; others use a loopback
 * relay that gives prepared answers and records what it has seen. Requests finish in the
 * background, so tests pump the app until an event or a recorded request appears. Where nothing
 * should be sent, they pump or advance for a while and then check that the relay's record is still
 * empty.
 */
#include "game/lib/emailer.h"

#include "game/lib/analytics_library.h"
#include "game/shared/scenes/email_invite.h"
#include "platform/alert.h"
#include "platform/text_field.h"
#include "tests/game/dialog_test_support.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

constexpr const char* game_key = "00000000-0000-4000-8000-000000000003";

class EmailerTest : public net_testing::NetClientTest {
 protected:
  // Errors go to the collector of the same origin, where the test sees them.
  void init(const std::string& origin, const nlohmann::json& emailer_config = google_key()) {
    start_app({{"server", {{"origin", origin}}}});
    analytics_library::instance().init(google_key());
    emailer::instance().init(emailer_config);
  }
  static nlohmann::json google_key() {
    // The blank and the newline round the key are deliberate: the outbox test expects the bare
    // key, so the padding has to be trimmed before the request leaves.
    return {{"google", {{"game_key", std::string(" ") + game_key + " \n"}}}};
  }
};

TEST_F(EmailerTest, TheMakersServerQueuesTheInvitationWithEveryField) {
  net_testing::MakersServer server(resources.path() / "server");
  server.settings.admin_token = "test-admin";
  // The game's connection would otherwise hold the server's shutdown until it idles out.
  server.settings.keep_alive_requests = 1;
  server.start();
  init(server.origin());

  ASSERT_TRUE(emailer::instance().send_email("friend@example.com"));
  ASSERT_TRUE(pump_until([&] { return !events_named("email_sent").empty(); }));
  // The event carries the server's decoded JSON answer, not just the fact that it arrived.
  EXPECT_EQ(events_named("email_sent")[0].params["response"],
            (nlohmann::json{{"status", "queued"}}));
  const auto sent = events_named("send_email");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].params,
            (nlohmann::json{{"category", "emailer"}, {"game_version", "1.2 beta"}}));

  // The port is whatever follows the last colon of the origin, so an origin ending in ":8123"
  // gives 8123. Searching from the end skips the colon after the scheme.
  httplib::Client admin("127.0.0.1",
                        std::stoi(server.origin().substr(server.origin().rfind(':') + 1)));
  // Reading the outbox takes the admin token given to the server's settings before it started.
  const auto answer = admin.Get("/admin/outbox", {{"Authorization", "Bearer test-admin"}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  const nlohmann::json outbox = nlohmann::json::parse(answer->body);
  ASSERT_EQ(outbox.size(), 1u);
  const nlohmann::json& mail = outbox[0];
  EXPECT_EQ(mail["address"], "friend@example.com");
  EXPECT_EQ(mail["game_key"], game_key);
  EXPECT_EQ(mail["game_version"], "1.2 beta");
  EXPECT_EQ(mail["store"], "google");
  EXPECT_EQ(mail["build"], "free");
  EXPECT_EQ(mail["device_id"], helper_library::instance().device_id);
}

TEST_F(EmailerTest, OnlyATwoHundredAnswerThatDecodesCountsAsSent) {
  net_testing::LoopbackServer relay;
  struct Case {
    int status;
    std::string body;
    bool sent;
    std::string error;  // the report sent, if any
  };
  // Success needs a status in the two hundreds and a body that parses as JSON, whatever its shape:
  // 202 with an object and 200 with a plain array both pass. An empty body is reported as
  // response_was_nil, whereas a body that isn't JSON produces neither an event nor a report.
  const Case cases[] = {
      {202, R"({"status": "queued"})", true, ""},
      {200, "[1, 2]", true, ""},
      {500, R"({"error": "the invitation could not be stored"})", false, "network_error"},
      {429, R"({"error": "Too many invitations"})", false, "network_error"},
      {200, "", false, "response_was_nil"},
      {200, "<html>", false, ""},
  };
  // Shared with the handler below, which answers with the case at this index. The loop raises it
  // only after that case's request has been seen.
  std::size_t next = 0;
  relay.http.Get("/api/emailer", [&](const httplib::Request&, httplib::Response& res) {
    res.status = cases[next].status;
    res.set_content(cases[next].body, "application/json");
  });
  relay.http.Post("/api/submit_error",
                  [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  relay.start();
  // Without an entry for the store the request still goes, without the game key.
  init(relay.origin(), {{"apple", {{"game_key", game_key}}}});

  const auto reports = [&] { return relay.seen("/api/submit_error"); };
  // The report about the missing store entry has to arrive before the loop starts, or it would be
  // counted as belonging to the first case.
  ASSERT_TRUE(pump_until([&] { return reports().size() == 1; }));
  for (; next < std::size(cases); ++next) {
    const Case& c = cases[next];
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    const std::size_t reports_before = reports().size();
    const std::size_t sent_before = events_named("email_sent").size();
    ASSERT_TRUE(emailer::instance().send_email("friend@example.com"));
    ASSERT_TRUE(pump_until([&] { return relay.seen("/api/emailer").size() == next + 1; }));
    // An answer that is simply ignored leaves nothing to wait for.
    pump_until(
        [&] {
          return reports().size() > reports_before ||
                 events_named("email_sent").size() > sent_before;
        },
        c.sent || !c.error.empty() ? 3000 : 200);
    EXPECT_EQ(events_named("email_sent").size() - sent_before, c.sent ? 1u : 0u);
    ASSERT_EQ(reports().size() - reports_before, c.error.empty() ? 0u : 1u);
    if (!c.error.empty()) {
      EXPECT_EQ(reports().back().header("req_error_message"), c.error);
    }
  }
  // The first report tells of the missing entry; the 500 one carries its status.
  EXPECT_EQ(reports()[0].header("req_error_message"), "missing_configuration");
  // Index 1 is the 500 case, because the two successful cases before it send no report.
  EXPECT_NE(reports()[1].header("req_extra_data").find("500"), std::string::npos);

  const net_testing::SeenRequest request = relay.seen("/api/emailer").at(0);
  EXPECT_EQ(request.method, "GET");
  // The relay shows a header that was not sent as "<absent>". The configuration has an entry for
  // apple only, while the app runs as the google store.
  EXPECT_EQ(request.header("req_game_key"), "<absent>");
  EXPECT_EQ(request.header("req_email_address"), "friend@example.com");
  EXPECT_EQ(request.header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(request.header("Pragma"), "no-cache");
  EXPECT_EQ(request.header("Expires"), "Sat, 12 Oct 2005 05:00:00 GMT");
}

TEST_F(EmailerTest, NothingLeavesInTheFtuFlavourNorWithAnAddressThatWouldBendItsHeader) {
  net_testing::LoopbackServer relay;
  relay.start();
  init(relay.origin());
  const std::string bent[] = {"a@b.c\r\nreq_device_id: forged", "a@b.c\n", "a b@c.d", "a@b.c\t",
                              std::string("a@b.c\0x", 7)};
  for (const std::string& address : bent)
    EXPECT_FALSE(emailer::instance().send_email(address)) << address;

  // The flavour is changed before the emailer is initialised again, so that this init sees it. The
  // address is a good one, which leaves the flavour as the reason for the refusal.
  helper_library::instance().build = "ftu";
  emailer::instance().init(google_key());
  EXPECT_FALSE(emailer::instance().send_email("friend@example.com"));
  // Gives a stray request time to reach the relay before its record is checked.
  pump_frames(30);
  EXPECT_TRUE(relay.seen("/api/emailer").empty());
}

// An address must be 4 to 100 bytes long, contain both an at sign and a dot, and hold no blanks or
// control characters. The order of the two signs doesn't matter, as "a.@b" passes. Length is
// judged first: "a@b" also lacks a dot, yet it gets the length message.
TEST(EmailAddressRule, LengthsAndSigns) {
  // Four bytes long, so 96 more make exactly 100, the longest address accepted, and 97 make 101.
  const std::string at_dot = "a@b.";
  struct Case {
    std::string address;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"a@b", email_invite::length_message},
      {"@.x", email_invite::length_message},
      {"a@.b", std::nullopt},
      {"a.@b", std::nullopt},
      {"ab@c", email_invite::invalid_message},
      {"ab.c", email_invite::invalid_message},
      {at_dot + std::string(96, 'x'), std::nullopt},
      {at_dot + std::string(97, 'x'), email_invite::length_message},
      // Bytes count, not characters: 49 two-byte letters and "@b." make 101.
      {"@b." + std::string(98, '\xc3'), email_invite::length_message},
      {"friend @example.com", email_invite::invalid_message},
      {"friend@example.com\r\n", email_invite::invalid_message},
      {std::string("friend@exa\0mple.com", 19), email_invite::invalid_message},
      {"friend@example.com\t", email_invite::invalid_message},
  };
  for (const Case& c : cases)
    EXPECT_EQ(email_invite::address_problem(c.address), c.problem) << c.address.size();
}

TEST_F(EmailerTest, TheDialogRefusesABadAddressAndSendsAGoodOneOnce) {
  net_testing::LoopbackServer relay;
  relay.http.Get("/api/emailer", [](const httplib::Request&, httplib::Response& res) {
    res.status = 202;
    res.set_content(R"({"status": "queued"})", "application/json");
  });
  relay.http.set_keep_alive_max_count(1);
  relay.start();
  init(relay.origin());
  testing::use_built_dialogs();
  auto& scenes = app->service<platform::SceneManager>();
  email_invite& dialog = email_invite::instance();
  dialog.show_dialog();
  app->advance(400);
  // The dialog holds its field weakly, so lock() comes back empty if the field doesn't exist. The
  // wait before it lets the dialog open.
  const auto field = dialog.text_field.lock();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->font_size, 22);
  EXPECT_EQ(field->keyboard, platform::KeyboardKind::email);

  auto& alerts = app->service<platform::Alerts>();
  const std::pair<const char*, const char*> refused[] = {
      {"a@b", email_invite::length_message},
      {"friend@example", email_invite::invalid_message},
      {"friend@example.com\r\nX-Evil: 1", email_invite::invalid_message},
  };
  // A refusal leaves the dialog open with the same field, which is why the loop can type the next
  // address without showing it again.
  for (const auto& [typed, message] : refused) {
    field->set_text(typed);
    ASSERT_TRUE(testing::tap_member(*app, "btn_send.png"));
    // The alert is looked for some time after the tap, not at once, and the wait also lets the
    // button's bounce finish before the next round taps it.
    app->advance(250);
    ASSERT_TRUE(alerts.open_alert()) << typed;
    EXPECT_EQ(alerts.open_alert()->title, "Error");
    EXPECT_EQ(alerts.open_alert()->message, message);
    alerts.choose(1);
    app->step();
    EXPECT_EQ(scenes.overlay_name(), email_invite::scene_name);
  }

  field->set_text("friend@example.com");
  // A second tap within the first one's bounce does nothing.
  ASSERT_TRUE(testing::tap_member(*app, "btn_send.png"));
  app->advance(100);
  ASSERT_TRUE(testing::tap_member(*app, "btn_send.png"));
  ASSERT_TRUE(pump_until([&] { return !events_named("email_sent").empty(); }));
  // The event proves one request; these extra frames give a second one time to show up if the
  // second tap had caused it.
  pump_frames(30);
  EXPECT_EQ(relay.seen("/api/emailer").size(), 1u);
  EXPECT_EQ(relay.seen("/api/emailer")[0].header("req_email_address"), "friend@example.com");
  // A successful send closes the dialog, and that closing must not be logged as a cancellation.
  EXPECT_EQ(scenes.overlay_name(), "");
  EXPECT_TRUE(events_named("send_cancelled").empty());
}

TEST_F(EmailerTest, CancellingSendsNothing) {
  net_testing::LoopbackServer relay;
  relay.start();
  init(relay.origin());
  testing::use_built_dialogs();
  for (const char* button : {"btn_cancel.png", "btn_close.png"}) {
    email_invite::instance().show_dialog();
    app->advance(400);
    // A valid address is typed so that only the choice of button keeps the invitation from being
    // sent. The field is fetched anew because the dialog is shown again on each pass.
    email_invite::instance().text_field.lock()->set_text("friend@example.com");
    ASSERT_TRUE(testing::tap_member(*app, button));
    app->advance(700);
    EXPECT_EQ(app->service<platform::SceneManager>().overlay_name(), "") << button;
  }
  // One event for each of the two buttons, so closing counts as cancelling.
  EXPECT_EQ(events_named("send_cancelled").size(), 2u);
  EXPECT_TRUE(relay.seen("/api/emailer").empty());
}

}  // namespace
}  // namespace game

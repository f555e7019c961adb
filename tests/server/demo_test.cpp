/*
 * Loads the demo data through the same command-line settings the server takes, starts it on a free
 * port and follows what a game would fetch. For each store build it asks for the configuration
 * document, fetches every picture the document links to, then the catalogue and the archives. The
 * two fetch lambdas sign paths with the secrets from the loaded settings, so links and server
 * agree without any value being repeated here.
 */
#include <openssl/evp.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <variant>

#include "server/settings.h"
#include "tests/server/server_fixture.h"

namespace salon_server_test {
namespace {

std::string md5_bytes(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string md5_hex(const std::string& text) {
  std::string out;
  // Room for two hex digits and the closing zero that snprintf writes; "%02x" keeps the leading
  // zero, so 10 becomes "0a".
  char pair[3];
  for (unsigned char byte : md5_bytes(text)) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// The demo data folder as the play command uses it: every store gets a document whose
// pictures are there behind signed links, and every store folder has its catalogue and the
// game's pack and updates.
TEST(DemoData, EveryStoreGetsADocumentWhosePicturesAreServed) {
  const platform::testing::ScratchFolder scratch;
  const std::string database = (scratch / "demo.db").string();
  // load_settings is told there are nine entries, so its count must change along with this list.
  // Port 0 lets the system choose a free port, which start() then returns. The database pointer
  // stays good only as long as the string above it.
  const char* argv[] = {
      "salon-server", "--data",         SALON_SERVER_DEMO, "--content", SALON_SERVER_DEMO_CONTENT,
      "--database",   database.c_str(), "--port",          "0"};
  auto loaded = salon_server::load_settings(9, argv);
  ASSERT_TRUE(std::holds_alternative<salon_server::Settings>(loaded))
      << std::get<std::string>(loaded);
  const auto settings = std::get<salon_server::Settings>(loaded);
  std::string error;
  auto server = salon_server::SalonServer::create(settings, error);
  ASSERT_TRUE(server) << error;
  const int port = server->start();
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);

  // The links in the document carry this address, not the port the test server listens on. The
  // test checks the prefix, cuts it off and asks its own server for the rest.
  const std::string origin = "http://127.0.0.1:8080";
  const auto expires = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count() +
                                      86500);
  const auto fetch_signed = [&](const std::string& path) {
    return client.Get(path + "?expires=" + expires + "&token=" +
                      md5_hex(path + "?expires=" + expires + "&pass=" + settings.beluga_secret));
  };
  const auto fetch_keycdn = [&](const std::string& path) {
    const std::string digest = md5_bytes(path + settings.keycdn_secret + expires);
    // Encoding 16 bytes writes 24 characters and a closing zero, which fit into 32. The call
    // returns 24 without counting the zero, and resize() cuts the string to that.
    std::string token(32, '\0');
    token.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(token.data()),
                        reinterpret_cast<const unsigned char*>(digest.data()), digest.size())));
    // The URL-safe alphabet without padding, as the CDN takes it in a query.
    for (char& c : token) c = c == '+' ? '-' : c == '/' ? '_' : c;
    // Removes everything after the last character that is not '=', which leaves 22 of the 24.
    token.erase(token.find_last_not_of('=') + 1);
    return client.Get(path + "?token=" + token + "&expire=" + expires);
  };
  // Each store build has its own game key at the server, as the game's default settings give.
  const std::pair<std::string, std::string> builds[] = {
      {"apple", "00000000-0000-4000-8000-000000000001"},
      {"amazon", "00000000-0000-4000-8000-000000000002"},
      {"google", "00000000-0000-4000-8000-000000000003"}};
  for (const auto& [store, game_key] : builds) {
    SCOPED_TRACE(store);
    const auto answer = client.Get(
        "/api/config", {{"req_game_key", game_key}, {"req_store", store}, {"req_build", "free"}});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const auto document = nlohmann::json::parse(answer->body);
    // Amazon has no folder of its own, so its store name is left empty and the paths built below
    // contain a double slash, as in "/games/lumora_store//asset_catalog.json".
    const std::string folder =
        store == "amazon" ? "/games/lumora_store/" : "/games/lumora_store/" + store;

    // This is a copy, so adding the advertisement's picture lets one loop check all links, while
    // the document's own resources stay as they are for the more_games check below.
    auto urls = document.at("resources");
    urls["ad"] = document.at("ingame_ad").at("ad_image_url");
    for (const auto& [name, url] : urls.items()) {
      const std::string link = url.get<std::string>();
      ASSERT_EQ(link.rfind(origin + folder + "/", 0), 0u) << link;
      const auto picture = fetch_signed(link.substr(origin.size()));
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->status, 200) << link;
      // A PNG file starts with the byte 0x89 followed by these three letters, so the first byte is
      // passed over.
      EXPECT_EQ(picture->body.substr(1, 3), "PNG") << link;
    }
    for (const auto& [key, game] : document.at("more_games").items()) {
      EXPECT_TRUE(document.at("resources").contains(game.at("file_name"))) << key;
    }
    const auto catalog = fetch_signed(folder + "/asset_catalog.json");
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->status, 200);
    const auto catalogue = nlohmann::json::parse(catalog->body);
    EXPECT_EQ(catalogue.at("ravella").at("current_content_version"), 3);

    // The game's pack and its updates up to that version, alike through either CDN's links and
    // the file host.
    const std::string keycdn_folder = folder.substr(std::string("/games").size());
    // The updates run from 2 to 3, up to the version the catalogue has just named; a new version
    // there needs its archive in this list.
    for (const std::string name : {"ravella.zip", "ravella_update_2.zip", "ravella_update_3.zip"}) {
      SCOPED_TRACE(name);
      const auto by_beluga = fetch_signed(folder + "/" + name);
      const auto by_keycdn = fetch_keycdn(keycdn_folder + "/" + name);
      const auto by_file_host = client.Get("/files" + folder + "/" + name);
      for (const auto* archive : {&by_beluga, &by_keycdn, &by_file_host}) {
        ASSERT_TRUE(*archive);
        ASSERT_EQ((*archive)->status, 200);
        // The four bytes that open a ZIP file's first entry. The explicit length takes exactly
        // these four.
        EXPECT_EQ((*archive)->body.substr(0, 4), std::string("PK\x03\x04", 4));
        EXPECT_EQ((*archive)->body, by_beluga->body);
      }
    }
  }
  // Ends the server while the scratch folder with its database still exists. If a check returns
  // earlier, the reverse order of destruction does the same.
  server.reset();
}

}  // namespace
}  // namespace salon_server_test

/*
 * Checks TLS on the server from both sides: with a freshly made certificate it answers over HTTPS
 * and gives no plain HTTP reply, and with unusable PEM files creation fails with an error. Both
 * tests put the file paths into the fixture's settings before the server is created.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "tests/server/server_fixture.h"

namespace salon_server_test {
namespace {

// A throw-away self-signed certificate for 127.0.0.1 and its key, as PEM files.
void write_certificate(const std::filesystem::path& cert_file,
                       const std::filesystem::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // Offsets are in seconds from now, so the certificate is valid for one hour.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject, which makes it self-signed; signing comes last because the signature
  // covers every field set above.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(cert_file.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(key_file.c_str(), "w");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST_F(ServerTest, ServesHttpsWithTheGivenCertificate) {
  settings_.tls_cert_file = root_ / "cert.pem";
  settings_.tls_key_file = root_ / "key.pem";
  write_certificate(settings_.tls_cert_file, settings_.tls_key_file);
  // The space after the colon is absent from the expected body, so echoing the file's raw bytes
  // would fail the test.
  write_file(settings_.config_dir / "some-game" / "general.json", R"({"rating": {}})");
  start();

  httplib::SSLClient client("127.0.0.1", port_);
  // No trusted authority vouches for a self-signed certificate, so verification would abort the
  // handshake.
  client.enable_server_certificate_verification(false);
  const auto result = client.Get("/api/config", {{"req_game_key", "some-game"}});
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"rating":{}})");

  // A result is false only when no response arrives; even an HTTP error status would make it true
  // and fail this check.
  httplib::Client plain("127.0.0.1", port_);
  EXPECT_FALSE(plain.Get("/api/config", {{"req_game_key", "some-game"}}));
}

TEST_F(ServerTest, RefusesToStartWithAnUnusableCertificate) {
  settings_.tls_cert_file = root_ / "cert.pem";
  settings_.tls_key_file = root_ / "key.pem";
  // Both files exist, so the failure comes from their contents, not from a missing path.
  write_file(settings_.tls_cert_file, "not a certificate");
  write_file(settings_.tls_key_file, "not a key");
  std::string error;
  EXPECT_FALSE(salon_server::SalonServer::create(settings_, error));
  EXPECT_NE(error.find("cannot use the TLS certificate"), std::string::npos) << error;
}

}  // namespace
}  // namespace salon_server_test

// Certificates made for a test with the openssl command: an authority, a server certificate for
// localhost and 127.0.0.1, and a client certificate, all signed by the authority.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vk::test {

// Runs openssl to build a throwaway authority and two certificates it signs, one for a server and
// one for a client. The constructor does all the work and fills in the paths. A failure shows only
// in Made, so check it before using a path; the destructor deletes the folder.
struct TCertificates {
  std::filesystem::path Folder;
  std::string CA, ServerCert, ServerKey, ClientCert, ClientKey;
  bool Made = false;

  TCertificates() {
    // The process id keeps parallel test programs apart. Objects within one process share the
    // folder, so let one go before making the next.
    Folder = std::filesystem::temp_directory_path() / ("vk-net-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    const std::string d = Folder.string();
    std::ofstream(Folder / "server.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string script =
        "cd '" + d + "' && " + "openssl req -x509 " + key +
        " -keyout ca.key -out ca.pem -days 2 -subj /CN=vk-test-ca && " + "openssl req " + key +
        " -keyout server.key -out server.csr -subj /CN=localhost && " +
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile server.ext && " +
        "openssl req " + key + " -keyout client.key -out client.csr -subj /CN=vk-test-client && " +
        "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out client.pem -days 2";
    // The parentheses make the redirection cover the whole chain, and && stops it at the first
    // failing command.
    Made = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
    CA = d + "/ca.pem";
    ServerCert = d + "/server.pem";
    ServerKey = d + "/server.key";
    ClientCert = d + "/client.pem";
    ClientKey = d + "/client.key";
  }
  ~TCertificates() {
    // With an error code, remove_all reports a failed removal without throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

} // namespace vk::test

/*
 * Builds the certificates by running openssl commands one after another, after a first run that
 * only finds out whether the command works. Each run overwrites the same output file, which is
 * read back for an error message or a fingerprint before the next run. The file names are set
 * before anything is made, so a filled-in name does not prove that its file exists. The first
 * failure is kept in error_ and turns every later command into an immediate false.
 */
#include "support/test_pki.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace {
// Every extension the certificates need is named here, so that nothing of the system's
// openssl.cnf slips in. `openssl ca` is the one way OpenSSL 3.0 signs with a start date in
// the past, and it needs its small database (the names above are the folder's files).
const char kConfig[] =
    "[req]\n"
    "distinguished_name = dn\n"
    "prompt = no\n"
    "[dn]\n"
    "CN = unused\n"
    "[ca_ext]\n"
    "basicConstraints = critical,CA:TRUE\n"
    "keyUsage = critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier = hash\n"
    "[server_ext]\n"
    "basicConstraints = CA:FALSE\n"
    "keyUsage = critical,digitalSignature,keyEncipherment\n"
    "extendedKeyUsage = serverAuth\n"
    "subjectAltName = DNS:gateway.test,IP:127.0.0.1\n"
    "subjectKeyIdentifier = hash\n"
    "authorityKeyIdentifier = keyid\n"
    "[ca]\n"
    "default_ca = test_ca\n"
    "[test_ca]\n"
    "database = index.txt\n"
    "new_certs_dir = .\n"
    "serial = serial\n"
    "default_md = sha256\n"
    "policy = any\n"
    "unique_subject = no\n"
    "email_in_dn = no\n"
    "[any]\n"
    "commonName = supplied\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TestPki::TestPki(const std::string& folder) : folder_(folder) {
    const auto path = [&](const char* name) { return folder + kPathSep + name; };
    // A command that starts but exits with an error counts as unavailable too; none of the public
    // names is set then.
    if (RunTestProgram({"openssl", "version"}, path("openssl.out")) != 0) {
        skipReason_ = "the openssl command is not available here";
        return;
    }
    const std::string config = path("pki.cnf");
    std::string text = kConfig;
    for (const char* name : {"index.txt", "serial"}) {
        // The "= " in the key makes the search hit the value: in "serial = serial" it finds the
        // second word and leaves the option's name alone. Full paths are needed because openssl
        // resolves bare names against the current directory, not this folder.
        const std::string key = std::string("= ") + name;
        text.replace(text.find(key), key.size(), "= " + path(name));
    }
    text.replace(text.find("= ."), 3, "= " + folder);
    std::ofstream(config, std::ios::binary) << text;
    { std::ofstream index(path("index.txt"), std::ios::binary); }
    // The serial is read as hexadecimal and advanced by each signing: 1000 for the valid
    // certificate, 1001 for the expired one. The index only has to exist, empty, at the start.
    std::ofstream(path("serial"), std::ios::binary) << "1000\n";
    caFile = path("ca.pem");
    otherCaFile = path("other-ca.pem");
    serverCert = path("server.pem");
    serverKey = path("server.key");
    expiredCert = path("expired.pem");
    serverName = "gateway.test";
    const std::string request = path("server.csr");
    // Each command given these options makes a key of its own; -nodes leaves it unencrypted, so no
    // passphrase is asked for.
    const std::vector<std::string> newKey = {"-newkey", "rsa:2048", "-nodes", "-config", config};
    const auto caCommand = [&](const std::string& out, const std::vector<std::string>& dates) {
        std::vector<std::string> command = {
            "ca",    "-batch", "-notext",  "-config",      config,
            "-cert", caFile,   "-keyfile", path("ca.key"), "-in",
            request, "-out",   out,        "-extensions",  "server_ext"};
        command.insert(command.end(), dates.begin(), dates.end());
        return command;
    };
    std::vector<std::string> ca = {"req", "-x509", "-days", "3650", "-extensions", "ca_ext"};
    // Copied before the first CA's key and subject are added, so the two share only the common
    // options.
    std::vector<std::string> otherCa = ca;
    ca.insert(ca.end(), newKey.begin(), newKey.end());
    ca.insert(ca.end(), {"-subj", "/CN=Tavin Test CA", "-keyout", path("ca.key"), "-out", caFile});
    otherCa.insert(otherCa.end(), newKey.begin(), newKey.end());
    otherCa.insert(otherCa.end(), {"-subj", "/CN=Tavin Other CA", "-keyout", path("other-ca.key"),
                                   "-out", otherCaFile});
    std::vector<std::string> csr = {"req", "-new"};
    csr.insert(csr.end(), newKey.begin(), newKey.end());
    csr.insert(csr.end(), {"-subj", "/CN=gateway.test", "-keyout", serverKey, "-out", request});
    // The order matters: signing needs the first CA's certificate and key as well as the request.
    // Both server certificates come from that one request, hence one key and one subject, which
    // the database accepts because of unique_subject = no.
    const bool made = Openssl(ca) && Openssl(otherCa) && Openssl(csr) &&
                      Openssl(caCommand(serverCert, {"-days", "825"})) &&
                      Openssl(caCommand(expiredCert, {"-startdate", "20200101000000Z", "-enddate",
                                                      "20201231000000Z"}));
    if (!made) return;
    caSha256 = Fingerprint(caFile);
    otherCaSha256 = Fingerprint(otherCaFile);
    serverSha256 = Fingerprint(serverCert);
    expiredSha256 = Fingerprint(expiredCert);
}

bool TestPki::Openssl(const std::vector<std::string>& arguments) {
    if (!error_.empty()) return false;
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string output = folder_ + kPathSep + "openssl.out";
    if (RunTestProgram(argv, output) == 0) return true;
    // Reads arguments[0], so the list must not be empty.
    error_ = "openssl " + arguments[0] + " failed: " + ReadAll(output);
    return false;
}

std::string TestPki::Fingerprint(const std::string& certFile) {
    if (!Openssl({"x509", "-in", certFile, "-noout", "-fingerprint", "-sha256"})) return "";
    // "sha256 Fingerprint=AB:CD:..."
    const std::string line = ReadAll(folder_ + kPathSep + "openssl.out");
    std::string hex;
    // Without a '=', find gives npos, adding 1 wraps to 0, and i > 0 ends the loop before it
    // starts. Otherwise reading begins after the '=', since letters such as the "a" of "sha256"
    // would pass as hex digits; "AB:CD" becomes "abcd".
    for (size_t i = line.find('=') + 1; i > 0 && i < line.size(); ++i) {
        if (isxdigit(static_cast<unsigned char>(line[i])))
            hex += static_cast<char>(tolower(static_cast<unsigned char>(line[i])));
    }
    // SHA-256 has 32 bytes, two digits each. A wrong length also makes the remaining fingerprints
    // come back empty.
    if (hex.size() != 64) error_ = "no fingerprint of " + certFile + " in: " + line;
    return hex;
}

// TLS between the PostgreSQL provider and a server of the test's own that
// listens on 127.0.0.1, with certificates of a throw-away authority made by
// openssl: over TCP the default is a verified connection, and every way it
// cannot be verified (a wrong root, a wrong host name, no root at all, a
// server without TLS) is refused with libpq's reason; a client certificate
// works where the server asks for one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "ErrorOf.h"
#include "PostgresSession.h"
#include "ScopedEnvironment.h"
#include "TempDatabase.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EOleException.h"
#include "support/PrivatePostgresServer.h"

namespace {

// A certificate authority made for the test and what it signed: the
// server's certificate for the name localhost, a client certificate for
// the user rowdesk; and a second authority that signed neither. The
// server's files lie in server/, which belongs to the server's user.
class Certificates {
public:
    Certificates() {
        std::string pattern = "/tmp/rowdesk-tls-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        chmod(folder_.c_str(), 0755);
        std::filesystem::create_directory(folder_ + "/server");
        std::ofstream(folder_ + "/names") << "subjectAltName=DNS:localhost\n";
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string quiet = " >/dev/null 2>&1";
        for (const char* authority : {"ca", "other"}) {
            PrivatePostgresServer::Shell("cd " + folder_ + " && openssl req -x509 -new" + key +
                                         " -keyout " + authority + ".key -out " + authority +
                                         ".crt -days 2 -subj /CN=rowdesk-test-" + authority +
                                         quiet);
        }
        sign("server/server", "localhost", " -extfile names");
        sign("client", "rowdesk", "");
        PrivatePostgresServer::Shell("cd " + folder_ + " && cp ca.crt server/ca.crt && chmod 600 " +
                                     "server/server.key client.key");
        std::ofstream(folder_ + "/server/pg_hba.conf")
            << "local all all trust\n"
               "hostssl certified all 127.0.0.1/32 cert\n"
               "host certified all 127.0.0.1/32 reject\n"
               "host all all 127.0.0.1/32 trust\n";
        PrivatePostgresServer::GiveToServer(folder_ + "/server");
    }
    ~Certificates() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

private:
    void sign(const std::string& name, const std::string& commonName,
              const std::string& extensions) {
        PrivatePostgresServer::Shell("cd " + folder_ + " && openssl req -new -newkey ec -pkeyopt " +
                                     "ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
                                     ".key -out request.csr " + "-subj /CN=" + commonName +
                                     " >/dev/null 2>&1 && openssl x509 -req -in request.csr " +
                                     "-CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -out " +
                                     name + ".crt" + extensions + " >/dev/null 2>&1");
    }

    std::string folder_;
};

// A home folder of the test's own, in which libpq finds no certificate of
// the user's (~/.postgresql/).
class TempFolderHome {
public:
    std::string Path() const { return folder_.Path().string(); }

private:
    TempFolder folder_;
    ScopedEnvironment home_{"HOME", folder_.Path().string()};
};

class PostgresTls : public testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates_ = new Certificates();
        port_ = PrivatePostgresServer::FreePort();
        server_ = new PrivatePostgresServer({
            "listen_addresses=127.0.0.1",
            "port=" + std::to_string(port_),
            "ssl=on",
            "ssl_cert_file=" + certificates_->Path("server/server.crt"),
            "ssl_key_file=" + certificates_->Path("server/server.key"),
            "ssl_ca_file=" + certificates_->Path("server/ca.crt"),
            "hba_file=" + certificates_->Path("server/pg_hba.conf"),
        });
        admin().Exec("CREATE DATABASE certified");
    }
    static void TearDownTestSuite() {
        delete server_;
        delete certificates_;
    }
    static PostgresSession admin() { return PostgresSession("postgres", server_->Folder(), port_); }

    // Opens a query on the server over TCP with the connection string's
    // further keys; gives whether the connection uses TLS.
    bool open(const std::string& host, const std::string& keys,
              const std::string& database = "postgres") {
        query_.Close();
        query_.SetConnectionString("Provider=PostgreSQL;Data Source=" + host +
                                   ";Port=" + std::to_string(port_) +
                                   ";Initial Catalog=" + database + ";User ID=rowdesk" + keys);
        query_.SQL().Clear();
        query_.SQL().Add("select ssl from pg_stat_ssl where pid = pg_backend_pid()");
        query_.Open();
        return query_.Fields(0).AsString() == "True";
    }
    std::string refusal(const std::string& host, const std::string& keys,
                        const std::string& database = "postgres") {
        return ErrorOf<EOleException>([&] { open(host, keys, database); });
    }
    std::string root(const char* authority = "ca") const {
        return ";Root Certificate=" + certificates_->Path(std::string(authority) + ".crt");
    }
    // libpq's text for a refusal by the server at `host`.
    std::string failed(const std::string& host, const std::string& reason) const {
        const std::string address = host == "localhost" ? " (127.0.0.1)" : "";
        return "connection to server at \"" + host + "\"" + address + ", port " +
               std::to_string(port_) + " failed: " + reason;
    }

    static Certificates* certificates_;
    static PrivatePostgresServer* server_;
    static int port_;
    TADOQuery query_;
};

Certificates* PostgresTls::certificates_ = nullptr;
PrivatePostgresServer* PostgresTls::server_ = nullptr;
int PostgresTls::port_ = 0;

TEST_F(PostgresTls, OverTcpTheConnectionIsVerifiedUnlessTheStringSaysOtherwise) {
    EXPECT_TRUE(open("localhost", root()));
    EXPECT_TRUE(open("localhost", ";SSL Mode=Verify-Full" + root()));
    // Verify-CA checks the authority and not the name; Require checks
    // neither where no root is at hand, and says so by its name; Disable
    // goes in plain text.
    EXPECT_TRUE(open("127.0.0.1", ";SSL Mode=verify-ca" + root()));
    TempFolderHome home;
    EXPECT_TRUE(open("127.0.0.1", ";SSL Mode=Require"));
    EXPECT_FALSE(open("localhost", ";SSL Mode=Disable"));
}

struct Refusal {
    const char* host;
    std::string keys;
    std::string reason;
};

TEST_F(PostgresTls, AConnectionThatCannotBeVerifiedIsRefusedWithTheReason) {
    TempFolderHome home;
    const Refusal cases[] = {
        {"localhost", root("other"), "SSL error: certificate verify failed"},
        {"127.0.0.1", root(),
         "server certificate for \"localhost\" (and 1 other name) does not match host name "
         "\"127.0.0.1\""},
        {"localhost", "",
         "root certificate file \"" + home.Path() + "/.postgresql/root.crt\" does not exist"},
        {"localhost", ";SSL Mode=Verify-CA",
         "root certificate file \"" + home.Path() + "/.postgresql/root.crt\" does not exist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.host, c.keys), failed(c.host, c.reason)) << c.keys;
        EXPECT_FALSE(query_.Connected());
    }
}

TEST_F(PostgresTls, AServerWithoutTlsIsRefusedUnlessTheStringSaysSo) {
    const int plainPort = PrivatePostgresServer::FreePort();
    PrivatePostgresServer plain(
        {"listen_addresses=127.0.0.1", "port=" + std::to_string(plainPort)});
    const std::string keys = ";Port=" + std::to_string(plainPort);
    const std::string refused = "connection to server at \"localhost\" (127.0.0.1), port " +
                                std::to_string(plainPort) +
                                " failed: server does not support SSL, but SSL was required";
    auto openPlain = [&](const std::string& more) {
        query_.Close();
        query_.SetConnectionString(
            "Provider=PostgreSQL;Data Source=localhost;Initial Catalog=postgres;User ID=rowdesk" +
            keys + more);
        query_.SQL().Clear();
        query_.SQL().Add("select 1 as one");
        query_.Open();
    };
    for (const std::string& more : {root(), std::string(";SSL Mode=Require")}) {
        EXPECT_EQ(ErrorOf<EOleException>([&] { openPlain(more); }), refused) << more;
    }
    openPlain(";SSL Mode=Disable");
    EXPECT_EQ(query_.FieldByName("one").AsString(), "1");
}

TEST_F(PostgresTls, AClientCertificateWorksWhereTheServerAsksForOne) {
    const std::string client = ";SSL Certificate=" + certificates_->Path("client.crt") +
                               ";SSL Key=" + certificates_->Path("client.key");
    EXPECT_TRUE(open("localhost", root() + client, "certified"));
    EXPECT_EQ(refusal("localhost", root(), "certified"),
              failed("localhost", "connection requires a valid client certificate"));
}

}  // namespace

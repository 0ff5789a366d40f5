// The net/rpc client and the seven host questions against scripted host
// replies: what goes out on each connection, how replies of every shape
// come back, and how a failing or vanishing host is reported.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gob_vectors.h"
#include "platform/cfplugin/rpc_cli_connection.h"
#include "platform/cfplugin/rpc_client.h"
#include "platform/cfplugin/tcp_dialer.h"
#include "scripted_host.h"

namespace kx {
namespace {

using testing::Hex;

// A successful reply: the Response type definition, the header naming the method, then the body
// bytes as given.
std::string Success(std::string_view method, const std::string& body) {
  return testing::kResponseDefinition + testing::HeaderValue(method) + body;
}

// A failed reply: the header carries the error text, followed by the error body's definition and
// value.
std::string Failure(std::string_view method, std::string_view error) {
  return testing::kResponseDefinition + testing::ErrorHeaderValue(method, error) +
         testing::kErrorBodyDefinition + testing::kErrorBodyValue;
}

// Members are built in declaration order, so host exists before client dials through it, and
// client exists before connection uses it.
class RpcClientTest : public ::testing::Test {
 protected:
  testing::ScriptedDialer host;
  RpcClient client{host};
  RpcCliConnection connection{client};
};

// What a getter must send: the Request definition, its header, and "".
std::string GetterRequest(std::string_view method) {
  return testing::kRequestDefinition + testing::HeaderValue(method) + testing::kEmptyStringArgument;
}

TEST_F(RpcClientTest, AsksEachTextQuestionOnItsOwnConnection) {
  struct Question {
    const char* method;
    std::function<HostAnswer<std::string>()> ask;
    std::string reply;
    const char* answer;
  };
  const Question questions[] = {
      {"ApiEndpoint", [&] { return connection.ApiEndpoint(); },
       Hex("1a 0c 00 17 68 74 74 70 73 3a 2f 2f 61 70 69 2e 65 78 61 6d 70 6c 65 2e 63 6f 6d"),
       "https://api.example.com"},
      {"AccessToken", [&] { return connection.AccessToken(); },
       Hex("0f 0c 00 0c 62 65 61 72 65 72 20 61 2e 62 2e 63"), "bearer a.b.c"},
      {"Username", [&] { return connection.Username(); }, Hex("08 0c 00 05 61 64 6d 69 6e"),
       "admin"},
      {"ApiVersion", [&] { return connection.ApiVersion(); }, Hex("03 0c 00 00"), ""},
  };
  // Replies are queued in order and each getter dials once, so question i gets reply i and its
  // request bytes are connection i's.
  for (const Question& question : questions) host.Answer(Success(question.method, question.reply));
  for (size_t i = 0; i < std::size(questions); ++i) {
    const HostAnswer<std::string> answer = questions[i].ask();
    EXPECT_EQ(answer.status, Status::OK()) << questions[i].method;
    EXPECT_EQ(answer.value, questions[i].answer);
    EXPECT_EQ(host.connections()[i].written, GetterRequest(questions[i].method));
  }
  // One dial per question: connections are not reused.
  EXPECT_EQ(host.dialed(), std::size(questions));
}

TEST_F(RpcClientTest, ReadsTheLoginState) {
  // Two replies for two calls; a false answer still comes with an OK status.
  host.Answer(Success("IsLoggedIn", Hex("03 02 00 01")));
  host.Answer(Success("IsLoggedIn", Hex("03 02 00 00")));
  EXPECT_TRUE(connection.IsLoggedIn().value);
  const HostAnswer<bool> logged_out = connection.IsLoggedIn();
  EXPECT_FALSE(logged_out.value);
  EXPECT_EQ(logged_out.status, Status::OK());
  EXPECT_EQ(host.connections()[0].written, GetterRequest("IsLoggedIn"));
}

TEST_F(RpcClientTest, ReadsSpaceAndOrganizationThroughTheirEmbeddedFields) {
  host.Answer(Success("GetCurrentSpace", testing::kSpaceReply));
  host.Answer(Success("GetCurrentOrg", testing::kOrganizationReply));
  // Nothing targeted: the embedded struct is there but empty.
  const std::string org_definitions =
      testing::kOrganizationReply.substr(0, testing::kOrganizationReply.size() - 22);
  host.Answer(Success("GetCurrentOrg", org_definitions + Hex("07 ff 84 01 03 00 00 00")));
  const HostAnswer<Space> space = connection.GetCurrentSpace();
  EXPECT_EQ(space.value.Guid, "s-guid");
  EXPECT_EQ(space.value.Name, "dev");
  const HostAnswer<Organization> org = connection.GetCurrentOrg();
  EXPECT_EQ(org.value.Guid, "o-guid");
  EXPECT_EQ(org.value.Name, "acme");
  const HostAnswer<Organization> none = connection.GetCurrentOrg();
  EXPECT_EQ(none.status, Status::OK());
  EXPECT_EQ(none.value.Guid, "");
  EXPECT_EQ(host.connections()[0].written, GetterRequest("GetCurrentSpace"));
  EXPECT_EQ(host.connections()[1].written, GetterRequest("GetCurrentOrg"));
}

TEST_F(RpcClientTest, ReturnsTheHostsErrorAndDiscardsTheErrorBody) {
  host.Answer(Failure("AccessToken", "not a compact JWS"));
  // A later reply on a connection where the error body's type has a later id.
  host.Answer(
      testing::kResponseDefinition +
      testing::ErrorHeaderValue("NoSuchMethod", "rpc: can't find method CliRpcCmd.NoSuchMethod") +
      Hex("0a ff 89 03 01 02 ff 8a 00 00 00 03 ff 8a 00"));
  // The error body cut short changes nothing: the host's error stands.
  host.Answer(testing::kResponseDefinition + testing::ErrorHeaderValue("Username", "boom") +
              Hex("0a ff 83"));
  // Each message is the header's error text; the error body is read past and not reported.
  EXPECT_EQ(connection.AccessToken().status.message(), "not a compact JWS");
  // Calls the client directly, with a method name that no getter uses.
  EXPECT_EQ(client.CallWithString("CliRpcCmd.NoSuchMethod", "").status.message(),
            "rpc: can't find method CliRpcCmd.NoSuchMethod");
  EXPECT_EQ(connection.Username().status.message(), "boom");
}

TEST_F(RpcClientTest, ReportsAHostThatFailsMidCall) {
  struct Case {
    const char* name;
    std::string reply;
    const char* error;
  };
  // EOF before or inside the header reads as "unexpected EOF". Failures after the header are
  // prefixed "reading body": plain EOF when no body byte came, unexpected EOF when the body was
  // cut.
  const Case cases[] = {
      {"closed before replying", "", "unexpected EOF"},
      {"closed inside the header", testing::kResponseDefinition + Hex("19 ff 82 01"),
       "unexpected EOF"},
      {"closed before the body", Success("Username", ""), "reading body EOF"},
      {"closed inside the body", Success("Username", Hex("08 0c 00 05 61")),
       "reading body unexpected EOF"},
      {"body of another type", Success("Username", Hex("03 02 00 01")),
       "reading body gob: decoding into local type *string, received remote type bool"},
      {"reply to another call",
       testing::kResponseDefinition + Hex("11 ff 82 01 0a 43 6c 69 52 70 63 43 6d 64 2e 01 07 00") +
           Hex("03 0c 00 00"),
       "rpc: reply to another call (seq 7)"},
      {"header that is not a struct", Hex("03 0c 00 00"),
       "gob: type mismatch in decoder: want struct type rpc.Response; got non-struct"},
      {"corrupt body", Success("Username", Hex("03 0c 01 00")),
       "reading body gob: corrupted data: non-zero delta for singleton"},
  };
  // All replies are queued first; each Username call takes the next one, in table order.
  for (const Case& c : cases) host.Answer(c.reply);
  for (const Case& c : cases) EXPECT_EQ(connection.Username().status.message(), c.error) << c.name;
}

TEST_F(RpcClientTest, RejectsSpaceRepliesOfTheWrongShape) {
  // SpaceFields.Guid sent as an int.
  host.Answer(Success("GetCurrentSpace", Hex({"24 ff 83 03 01 01 05 53 70 61 63 65 01 ff 84 00 01 "
                                              "01 01 0b 53 70 61 63 65 46 69 65 6c 64"
                                              " 73 01 ff 86 00 00 00",
                                              "2b ff 85 03 01 01 0b 53 70 61 63 65 46 69 65 6c 64 "
                                              "73 01 ff 86 00 01 02 01 04 47 75 69 64"
                                              " 01 04 00 01 04 4e 61 6d 65 01 0c 00 00 00",
                                              "07 ff 84 01 01 02 00 00"})));
  // A reply whose body is not a struct at all.
  host.Answer(Success("GetCurrentSpace", Hex("03 0c 00 00")));
  EXPECT_EQ(connection.GetCurrentSpace().status.message(),
            "reading body gob: wrong type (string) for received field SpaceFields.Guid");
  EXPECT_EQ(connection.GetCurrentSpace().status.message(),
            "reading body gob: type mismatch in decoder: want struct type Space; got non-struct");
}

TEST_F(RpcClientTest, ReportsTheDialError) {
  // Refuse makes the dial fail, and its message reaches the caller unchanged.
  host.Refuse("dial tcp 127.0.0.1:1: connect: connection refused");
  EXPECT_EQ(connection.ApiEndpoint().status.message(),
            "dial tcp 127.0.0.1:1: connect: connection refused");
}

TEST(TcpDialer, RefusesAPortThatIsNotADecimalPortNumber) {
  // An empty string, a name, one past 65535, a negative number and an embedded space are all
  // refused before any connection is made, and stream stays null.
  for (const char* port : {"", "http", "65536", "-1", "12 34"}) {
    std::unique_ptr<Stream> stream;
    EXPECT_EQ(TcpDialer(port).Dial(&stream).message(),
              "dial tcp: address 127.0.0.1:" + std::string(port) + ": invalid port");
    EXPECT_EQ(stream, nullptr);
  }
}

TEST_F(RpcClientTest, CopesWithRepliesArrivingAByteAtATime) {
  // Replies are handed out one byte per read, so decoding must carry partial values across reads.
  host.set_chunk(1);
  host.Answer(Success("GetCurrentOrg", testing::kOrganizationReply));
  EXPECT_EQ(connection.GetCurrentOrg().value.Name, "acme");
}

}  // namespace
}  // namespace kx

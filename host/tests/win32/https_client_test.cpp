// WinHTTP as Wine provides it, for what needs no server on the network: the
// addresses it refuses, a server that is not there, and closing.
#include <gtest/gtest.h>
#include <winsock2.h>


#include "platform/win32/win32_platform.h"

namespace lirra::platform::win32 {
namespace {

const std::string* failure_of(const std::variant<HttpsReply, std::string>& answer) {
  return std::get_if<std::string>(&answer);
}

TEST(WinHttpClient, RefusesAddressesThatAreNotHttps) {
  WinHttpClient client;
  for (const char* url : {"http://127.0.0.1:9/latest.json", "ftp://example.org/a", "not an address", ""}) {
    const auto answer = client.get(url, "application/json", 1000);
    ASSERT_TRUE(failure_of(answer)) << url;
    EXPECT_EQ(*failure_of(answer), "not an HTTPS address") << url;
  }
}

// A port on this machine that nothing listens on: bound, never listened to.
struct ClosedPort {
  ClosedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    closesocket(socket_);
    WSACleanup();
  }
  SOCKET socket_;
  int port = 0;
};

TEST(WinHttpClient, AServerThatIsNotThereIsAFailureWithTheSystemsText) {
  ClosedPort closed;
  ASSERT_NE(closed.port, 0);
  WinHttpClient client;
  const auto answer = client.get("https://127.0.0.1:" + std::to_string(closed.port) + "/latest.json",
                                 "application/json", 1000);
  ASSERT_TRUE(failure_of(answer)) << "answered a status";
  EXPECT_FALSE(failure_of(answer)->empty());
  EXPECT_NE(*failure_of(answer), "not an HTTPS address");
}

TEST(WinHttpClient, AStoppedClientRefusesNewRequests) {
  WinHttpClient client;
  client.stop();
  const auto answer = client.get("https://127.0.0.1:9/latest.json", "application/json", 1000);
  ASSERT_TRUE(failure_of(answer));
  EXPECT_EQ(*failure_of(answer), "the program is closing");
}

}  // namespace
}  // namespace lirra::platform::win32

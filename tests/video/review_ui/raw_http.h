// A raw HTTP/1.1 client over plain sockets, for what a browser cannot do: forge Host,
// send HEAD or chunked bodies, leave headers out, or stop reading an answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"

namespace zuvo::testing {

struct RawResponse {
  int status = 0;
  // In the order received, Content-Length included.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (equals_ignore_ascii_case(key, name)) return value;
    }
    return std::nullopt;
  }
  std::vector<std::string> header_names() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(header.first);
    return names;
  }
};

inline constexpr std::chrono::seconds kRawHttpDeadline{30};

class RawHttpConnection {
 public:
  // `receive_buffer_bytes`: a small receive buffer, so that an answer not read stalls its writer.
  explicit RawHttpConnection(std::uint16_t port, std::optional<int> receive_buffer_bytes = std::nullopt) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket() failed");
    if (receive_buffer_bytes) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &*receive_buffer_bytes, sizeof(int));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot connect to the review server");
    }
  }
  ~RawHttpConnection() { close(); }
  RawHttpConnection(const RawHttpConnection&) = delete;
  RawHttpConnection& operator=(const RawHttpConnection&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // From now on reads take at most `bytes` at a time and rest `pause` after each: a client
  // on a slow link, or one that reads a trickle.
  void set_read_pace(std::size_t bytes, std::chrono::milliseconds pause) {
    read_bytes_ = bytes;
    read_pause_ = pause;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const auto wrote = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (wrote <= 0) throw std::runtime_error("the review server closed the connection while sending");
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }

  // The status line of the next answer, once it has arrived; the bytes stay for receive().
  // None when the server closed the connection or the deadline passed first.
  std::optional<std::string> status_line(std::chrono::milliseconds deadline = kRawHttpDeadline) {
    until_ = std::chrono::steady_clock::now() + deadline;
    std::size_t line_end;
    while ((line_end = pending_.find("\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    return pending_.substr(0, line_end);
  }

  // The next answer; none when the server closed the connection (or the deadline passed)
  // before a whole one arrived. A response without Content-Length is read to the end.
  std::optional<RawResponse> receive(std::chrono::milliseconds deadline = kRawHttpDeadline) {
    until_ = std::chrono::steady_clock::now() + deadline;
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return std::nullopt;
    }
    const std::string head = pending_.substr(0, head_end);
    pending_.erase(0, head_end + 4);
    RawResponse response;
    std::size_t line_end = head.find("\r\n");
    const std::string status_line = head.substr(0, line_end);
    if (!status_line.starts_with("HTTP/1.1 ") || status_line.size() < 12) return std::nullopt;
    response.status = std::stoi(status_line.substr(9, 3));
    while (line_end != std::string::npos) {
      const std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
      const auto colon = line.find(": ");
      response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    if (const auto length = response.header("Content-Length")) {
      const auto bytes = static_cast<std::size_t>(std::stoull(*length));
      while (pending_.size() < bytes) {
        if (!fill()) return std::nullopt;
      }
      response.body = pending_.substr(0, bytes);
      pending_.erase(0, bytes);
    } else {
      while (fill()) {
      }
      if (!closed_) return std::nullopt;
      response.body = std::move(pending_);
      pending_.clear();
    }
    return response;
  }

  // Whether the server ends the connection (reads see its end) before the deadline; bytes
  // that arrive meanwhile are kept for receive().
  bool closed_by_server(std::chrono::milliseconds deadline = kRawHttpDeadline) {
    until_ = std::chrono::steady_clock::now() + deadline;
    while (fill()) {
    }
    return closed_;
  }

 private:
  // Reads what is there; false at the end of the stream, on an error or at the deadline.
  bool fill() {
    if (closed_) return false;
    // Rounded up: a deadline a millisecond away still waits for what is on its way.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[65536];
    const auto got = ::recv(fd_, chunk, std::min(sizeof chunk, read_bytes_), 0);
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
    if (read_pause_.count() > 0) std::this_thread::sleep_for(read_pause_);
    return true;
  }

  int fd_ = -1;
  std::size_t read_bytes_ = 65536;
  std::chrono::milliseconds read_pause_{0};
  std::string pending_;
  bool closed_ = false;
  std::chrono::steady_clock::time_point until_;
};

// A request head: the request line, then the headers as given, then the blank line.
inline std::string raw_request(std::string_view method, std::string_view target,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  return text + "\r\n";
}

// One request on a connection of its own.
inline std::optional<RawResponse> raw_exchange(std::uint16_t port, std::string_view request) {
  RawHttpConnection connection(port);
  connection.send(request);
  return connection.receive();
}

}  // namespace zuvo::testing

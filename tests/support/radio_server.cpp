/*
 * Answers HTTP on a loopback port: one thread accepts, and each accepted socket gets a thread that
 * reads a request, looks up its path and sends a page, a stream or a 404. What it sends is copied
 * out under mu_ first, so no lock is held while a send may block, and a later add_stream or
 * add_page affects only later requests. Gated streams poll released_ before each block.
 * Descriptors stay in client_fds_ until the destructor has joined the threads that use them.
 */
#include "support/radio_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace radio {

namespace {

// send may take only part of the data, so it loops over the rest. MSG_NOSIGNAL turns a client that
// has left into a false return; without it SIGPIPE would end the test program.
bool send_all(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

void set_titles(Stream& s, const std::vector<std::string>& titles, size_t blocks_per_title) {
  // The list ends at the last title: 3 titles at 4 blocks each give 2 * 4 + 1 = 9 entries, with
  // texts at 0, 4 and 8. The test for empty keeps size() - 1 from wrapping.
  s.metas.assign(titles.empty() ? 0 : (titles.size() - 1) * blocks_per_title + 1, "");
  for (size_t k = 0; k < titles.size(); ++k)
    s.metas[k * blocks_per_title] = "StreamTitle='" + titles[k] + "';";
}

Server::Server() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one and getsockname reads it back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("radio server: cannot listen on the loopback");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server() {
  stopping_ = true;
  cv_.notify_all();
  // Joined before the lists are read, so no client can be added behind them.
  acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    // Shutdown wakes threads blocked in poll or send. Closing waits until they are joined, as a
    // closed number could be reused under a running thread.
    for (int fd : client_fds_) ::shutdown(fd, SHUT_RDWR);
    // Joined outside the lock, because serve takes mu_ once more on its way out.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  for (int fd : client_fds_) ::close(fd);
  ::close(listen_fd_);
}

std::string Server::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void Server::add_stream(const std::string& path, Stream stream) {
  std::lock_guard lock(mu_);
  streams_[path] = std::move(stream);
}

void Server::add_page(const std::string& path, std::string response) {
  std::lock_guard lock(mu_);
  pages_[path] = std::move(response);
}

void Server::release(size_t blocks) {
  std::lock_guard lock(mu_);
  // An absolute count, not an increment: 3 lets blocks 0, 1 and 2 go.
  released_ = blocks;
  cv_.notify_all();
}

std::vector<uint8_t> Server::block_audio(const std::string& path, size_t i) const {
  std::lock_guard lock(mu_);
  const Stream& s = streams_.at(path);
  size_t size = s.metaint ? s.metaint : 8192;
  std::vector<uint8_t> out(size);
  // Must match the arithmetic in serve_stream. With 10 audio bytes and blocks of 4, block 2 holds
  // bytes 8, 9, 0 and 1. The audio must not be empty, since its size is the divisor.
  for (size_t k = 0; k < size; ++k) out[k] = s.audio[(i * size + k) % s.audio.size()];
  return out;
}

std::vector<uint8_t> Server::blocks_audio(const std::string& path, size_t first,
                                          size_t last) const {
  std::vector<uint8_t> out;
  for (size_t i = first; i <= last; ++i) {
    // Takes mu_ itself for each block, so this method must not hold it.
    std::vector<uint8_t> block = block_audio(path, i);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

int Server::connections(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = connections_.find(path);
  return it == connections_.end() ? 0 : it->second;
}

int Server::open_connections(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = open_.find(path);
  return it == open_.end() ? 0 : it->second;
}

void Server::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The timeout bounds how long the destructor waits for this loop to see stopping_.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mu_);
    client_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

bool Server::idle(int fd, int ms) {
  if (stopping_) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) > 0) {
    char c;
    // Peeking leaves the byte for the recv in serve.
    if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;  // the client left
  }
  return !stopping_;
}

void Server::serve(int fd) {
  std::string request;
  char buf[2048];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    // A timeout also returns true; the recv below then finds nothing and ends the loop, so a
    // client silent for 5 seconds is given up.
    if (!idle(fd, 5000)) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  size_t sp1 = request.find(' ');
  size_t sp2 = request.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) {
    ::shutdown(fd, SHUT_RDWR);
    return;
  }
  // "GET /live HTTP/1.0" has blanks at 3 and 9, which gives the 5 characters "/live".
  std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
  bool with_meta = lower(request).find("\r\nicy-metadata: 1\r\n") != std::string::npos;
  if (!with_meta) missing_icy_request_ = true;

  std::optional<std::string> page;
  std::optional<Stream> stream;
  {
    std::lock_guard lock(mu_);
    // Counted before the lookup, so requests that end in a 404 count too.
    ++connections_[path];
    ++open_[path];
    if (auto it = pages_.find(path); it != pages_.end()) page = it->second;
    if (auto it = streams_.find(path); it != streams_.end()) stream = it->second;
  }
  if (page) {
    send_all(fd, page->data(), page->size());
  } else if (stream) {
    serve_stream(fd, *stream, with_meta);
  } else {
    static const char kNotFound[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    send_all(fd, kNotFound, sizeof kNotFound - 1);
  }
  ::shutdown(fd, SHUT_RDWR);
  std::lock_guard lock(mu_);
  --open_[path];
}

void Server::serve_stream(int fd, const Stream& s, bool with_meta) {
  bool meta = with_meta && s.metaint != 0;
  std::string head = s.status_line + "\r\nContent-Type: audio/mpeg\r\n";
  if (!s.name.empty()) head += "icy-name: " + s.name + "\r\n";
  if (meta) head += "icy-metaint: " + std::to_string(s.metaint) + "\r\n";
  head += "\r\n";
  if (!send_all(fd, head.data(), head.size())) return;

  size_t size = s.metaint ? s.metaint : 8192;
  for (size_t i = 0; i < s.blocks; ++i) {
    if (s.gated) {
      for (;;) {
        {
          std::lock_guard lock(mu_);
          // The lock is dropped before idle, so that release() can get in between two looks.
          if (released_ > i) break;
        }
        if (!idle(fd, 20)) return;
      }
    }
    std::vector<uint8_t> block(size);
    for (size_t k = 0; k < size; ++k) block[k] = s.audio[(i * size + k) % s.audio.size()];
    if (meta) {
      std::string text = i < s.metas.size() ? s.metas[i] : "";
      // Metadata length is counted in units of 16 bytes, rounded up: 20 bytes of text give 35 / 16
      // = 2, so 12 zeros follow the text. An empty text sends just the byte 0.
      size_t n16 = (text.size() + 15) / 16;
      block.push_back(static_cast<uint8_t>(n16));
      block.insert(block.end(), text.begin(), text.end());
      block.resize(block.size() + n16 * 16 - text.size(), 0);
    }
    // Odd-sized pieces, so that blocks end anywhere inside the client's chunks.
    for (size_t at = 0; at < block.size(); at += 1499) {
      if (!send_all(fd, block.data() + at, std::min<size_t>(1499, block.size() - at))) return;
    }
  }
  if (s.close_at_end) return;
  while (idle(fd, 50)) {
  }
}

}  // namespace radio

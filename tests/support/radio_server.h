// A loopback HTTP server that plays an internet radio station for tests:
// ICY streams with metadata blocks released block by block, stations that
// stall, drop or never send, plain pages for playlists and redirects.
// Every connection has a thread of its own; the destructor ends them all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace radio {

struct Stream {
  std::string status_line = "ICY 200 OK";
  std::string name;            // icy-name; none when empty
  size_t metaint = 8192;       // 0: no metadata even when asked for
  std::vector<uint8_t> audio;  // sent in blocks of metaint bytes, from the start again at its end
  // Metadata after audio block i: metas[i], or nothing (length byte 0) past
  // the end or for an empty text.
  std::vector<std::string> metas;
  size_t blocks = 0;          // blocks in all; then the station holds or closes
  bool gated = false;         // block i goes out only once release() allowed it
  bool close_at_end = false;  // else it holds the connection open, sending nothing
};

// A station whose StreamTitle changes every blocks_per_title blocks: title k
// is announced in the metadata after block k * blocks_per_title and is the
// current title while the blocks after it play, up to the next change.
void set_titles(Stream& s, const std::vector<std::string>& titles, size_t blocks_per_title);

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string url(const std::string& path) const;

  void add_stream(const std::string& path, Stream stream);
  // A fixed answer: status line, headers and body as given.
  void add_page(const std::string& path, std::string response);

  // Lets gated streams send their blocks up to (not including) `blocks`.
  void release(size_t blocks);

  // The audio bytes of block i of a stream, as sent.
  std::vector<uint8_t> block_audio(const std::string& path, size_t i) const;
  // The audio bytes of blocks first to last, both included, as sent.
  std::vector<uint8_t> blocks_audio(const std::string& path, size_t first, size_t last) const;

  int connections(const std::string& path) const;       // since the start
  int open_connections(const std::string& path) const;  // now
  // Whether every request so far asked for metadata ("Icy-MetaData: 1").
  bool all_asked_for_metadata() const { return !missing_icy_request_.load(); }

 private:
  void accept_loop();
  void serve(int fd);
  void serve_stream(int fd, const Stream& s, bool with_meta);
  // Waits up to ms for a change; false when the peer closed or the server stops.
  bool idle(int fd, int ms);

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Stream> streams_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, int> connections_;
  std::map<std::string, int> open_;
  size_t released_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> missing_icy_request_{false};
  std::vector<int> client_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace radio

// The stream thread: reads an http:// or https:// station with libcurl,
// asks for ICY metadata, takes it out of the audio and hands the clean
// audio to the player through a FeedBuffer. It follows redirects and
// playlists, and reconnects a few times when the station drops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "q/feed_buffer.h"
#include "q/icy.h"

namespace q {

// What the stream thread reports, on the stream thread.
class StreamEvents {
 public:
  virtual ~StreamEvents() = default;
  // Audio bytes exactly as received, metadata removed, before they are queued.
  virtual void audio(std::span<const uint8_t> data) = 0;
  virtual void title(std::string title) = 0;
  virtual void station(std::string name) = 0;
};

class StreamReader {
 public:
  StreamReader(std::string url, StreamEvents& events);
  ~StreamReader();  // aborts and joins
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  void start();
  // Any thread: ends the transfer and the feed at once.
  void abort();
  // The audio for the player; closed when the station is given up.
  FeedBuffer& feed() { return feed_; }

 private:
  struct Transfer;
  void run();
  // One request. The playlist's stream address when the answer was one.
  std::optional<std::string> transfer(const std::string& url, uint64_t& audio_bytes);
  bool sleep(uint32_t platform_ms);

  std::string url_;
  StreamEvents& events_;
  FeedBuffer feed_;
  void* multi_;  // CURLM*, made before the thread so that abort() can wake it
  std::atomic<bool> aborted_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
};

bool is_stream_address(std::string_view target);

}  // namespace q

// The engine: a player thread that decodes files and streams into the
// output, the stream thread of the station that plays, the recorder, and
// the snapshot of what plays that the command pipe reads.
//
// Every request (play, stop, shutdown) starts a new generation. A thread
// working for an older one finds out at its next step and ends; nothing it
// reports afterwards reaches the snapshot or the recording.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "q/controls.h"
#include "q/output.h"
#include "q/recorder.h"

namespace q {

class StreamReader;

class Engine final : public Controls {
 public:
  explicit Engine(OutputSpec output);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Command pipe threads.
  void play(std::string_view target) override;
  void stop() override;
  std::string playtime() override;
  std::string status() override;
  std::string title() override;
  std::string artist() override;
  void record(std::string_view path) override;

  // Stops playback, ends the output cleanly and writes out the recording.
  void shutdown();

 private:
  struct Info {
    bool stream = false;
    std::string playtime;
    std::string status;
    std::string title;
    std::string artist;   // of a file's tag
    std::string station;  // of a stream
  };
  class Pacing;
  class Events;

  // Player thread.
  void run();
  void play_file(const std::string& target, uint64_t gen);
  void play_stream(const std::string& url, uint64_t gen);

  bool stale(uint64_t gen) const { return gen_.load() != gen; }
  template <typename Fn>
  void update(uint64_t gen, Fn fn) {
    std::lock_guard lock(mu_);
    if (!stale(gen)) fn(info_);
  }
  // Under mu_: a new generation, with what played so far stopped.
  uint64_t supersede();

  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<uint64_t> gen_{0};
  std::optional<std::string> pending_;
  bool quit_ = false;
  Info info_;
  std::shared_ptr<StreamReader> stream_;  // the one that plays, for stop()

  Recorder recorder_;
  Output output_;  // player thread only
  std::thread player_;
};

}  // namespace q

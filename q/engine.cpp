/*
 * Requests meet playback in gen_, pending_ and info_, which change under mu_. play() and stop()
 * change them and wake cv_; the player thread in run() takes the target with its generation and
 * stays in play_file() or play_stream() until the sound ends or the generation is stale. Both
 * write to info_ through update(), which locks mu_ itself and so must not be called with mu_ held.
 */
#include "q/engine.h"

#include <filesystem>
#include <vector>

#include "pm/dosfile.h"
#include "q/decoder.h"
#include "q/icy.h"
#include "q/stream.h"

namespace q {

// Lets the output's pacing end as soon as a newer request arrives.
class Engine::Pacing final : public Waiter {
 public:
  Pacing(Engine& e, uint64_t gen) : e_(e), gen_(gen) {}
  // False once the generation is stale, even if the time has come too; true when the time came
  // first. The wait gives up mu_, so requests get through, but the caller must not already hold
  // it.
  bool wait_until(std::chrono::steady_clock::time_point until) override {
    std::unique_lock lock(e_.mu_);
    return !e_.cv_.wait_until(lock, until, [&] { return e_.stale(gen_); });
  }

 private:
  Engine& e_;
  uint64_t gen_;
};

// What the stream thread reports, filed under its generation.
class Engine::Events final : public StreamEvents {
 public:
  Events(Engine& e, uint64_t gen) : e_(e), gen_(gen) {}
  void audio(std::span<const uint8_t> data) override { e_.recorder_.audio(data, e_.gen_, gen_); }
  void title(std::string title) override {
    e_.update(gen_, [&](Info& i) { i.title = std::move(title); });
  }
  void station(std::string name) override {
    e_.update(gen_, [&](Info& i) { i.station = std::move(name); });
  }

 private:
  Engine& e_;
  uint64_t gen_;
};

// player_ is declared last, so run() starts when the mutex, recorder_ and output_ already exist.
Engine::Engine(OutputSpec output) : output_(std::move(output)), player_([this] { run(); }) {}

Engine::~Engine() {
  shutdown();
}

// The counter moves before the abort, so a read that ends because of the abort already finds
// stale() true. The notification reaches both the idle wait in run() and a Pacing wait.
uint64_t Engine::supersede() {
  uint64_t gen = gen_.fetch_add(1) + 1;
  info_ = Info{};
  if (stream_) stream_->abort();
  cv_.notify_all();
  return gen;
}

void Engine::play(std::string_view target) {
  {
    std::lock_guard lock(mu_);
    if (quit_) return;
    supersede();
    // A target not yet taken is replaced, not queued: of two quick calls only the second plays.
    pending_ = std::string(target);
  }
  // After the new generation: the old stream can no longer reach the file.
  recorder_.close();
}

void Engine::stop() {
  {
    std::lock_guard lock(mu_);
    if (quit_) return;
    supersede();
    pending_.reset();
  }
  recorder_.close();
}

std::string Engine::playtime() {
  std::lock_guard lock(mu_);
  return info_.playtime;
}

std::string Engine::status() {
  std::lock_guard lock(mu_);
  return info_.status;
}

std::string Engine::title() {
  std::lock_guard lock(mu_);
  return info_.title;
}

std::string Engine::artist() {
  std::lock_guard lock(mu_);
  if (!info_.stream) return info_.artist;
  // Worked out from the current title at each call: "A - B" gives "A", a title without the
  // separator gives the station's name.
  return icy::artist_of(info_.title).value_or(info_.station);
}

void Engine::record(std::string_view path) {
  if (path.empty()) {
    recorder_.close();
  } else {
    recorder_.open(path);
  }
}

// Joins with mu_ released, since the player thread needs it to finish. Only after the join may
// this thread touch output_. A later call, such as the destructor's, returns at quit_.
void Engine::shutdown() {
  {
    std::lock_guard lock(mu_);
    if (quit_) return;
    quit_ = true;
    supersede();
    pending_.reset();
  }
  recorder_.close();
  player_.join();
  output_.end(nullptr);
  recorder_.drain(2000);  // the last recording's tail, unless its disk hangs
}

void Engine::run() {
  for (;;) {
    std::string target;
    uint64_t gen;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      target = std::move(*pending_);
      pending_.reset();
      // Read under the lock that took the target; read later, it could belong to a newer request,
      // and the old target would pass as current.
      gen = gen_.load();
    }
    if (is_stream_address(target)) {
      play_stream(target, gen);
    } else {
      play_file(target, gen);
    }
  }
}

void Engine::play_file(const std::string& target, uint64_t gen) {
  std::string native;
  Decoder dec;
  if (pm::dos::to_native(target, native) != 0 || !dec.open_file(native)) return;
  long rate = 0;
  int channels = 0;
  long seconds = dec.seconds();
  if (!dec.format(rate, channels) || seconds < 0) return;
  Tags tags = dec.tags();
  update(gen, [&](Info& i) {
    i.playtime = format_playtime(seconds);
    i.title = tags.title;
    i.artist = tags.artist;
  });

  Pacing pacing(*this, gen);
  std::vector<uint8_t> out(dec.block_size());
  // The mixer shows the song's title, or the file's name without one.
  output_.name_media(!tags.title.empty() ? tags.title
                                         : std::filesystem::path(native).stem().string());
  output_.start(rate, channels);
  bool described = false;
  bool interrupted = false;
  for (;;) {
    if (stale(gen)) {
      interrupted = true;
      break;
    }
    size_t bytes = 0;
    Decoder::Result r = dec.read(out.data(), out.size(), bytes);
    if (r == Decoder::Result::kNewFormat && dec.format(rate, channels) &&
        !output_.same_format(rate, channels)) {
      output_.start(rate, channels);
    }
    if (bytes > 0) {
      if (!described) {
        described = true;
        std::string what = dec.describe();
        update(gen, [&](Info& i) { i.status = what; });
      }
      if (!output_.play(out.data(), bytes, pacing)) {
        interrupted = true;
        break;
      }
    }
    if (r == Decoder::Result::kDone || r == Decoder::Result::kError) break;
  }
  // An interrupted song loses its queued chunk; a finished one plays it out, and a request during
  // that wait still cuts it short through pacing.
  output_.end(interrupted ? nullptr : &pacing);
  update(gen, [](Info& i) { i.status.clear(); });
}

void Engine::play_stream(const std::string& url, uint64_t gen) {
  Decoder dec;
  if (!dec.open_feed()) return;
  update(gen, [](Info& i) { i.stream = true; });
  Events events(*this, gen);
  auto reader = std::make_shared<StreamReader>(url, events);
  {
    std::lock_guard lock(mu_);
    // Checked and published under the lock that supersede() needs: either this sees the newer
    // generation and returns, or supersede() sees stream_ and aborts it.
    if (stale(gen)) return;
    stream_ = reader;
  }
  reader->start();

  Pacing pacing(*this, gen);
  std::vector<uint8_t> in(16384);
  std::vector<uint8_t> out(dec.block_size());
  bool interrupted = false;
  bool describe = true;
  while (!interrupted) {
    size_t got = reader->feed().pop(in.data(), in.size());
    if (got == 0) {
      // pop() gives 0 both at the station's end and after an abort; the generation tells which,
      // and so whether the queue plays out below.
      interrupted = stale(gen);
      break;
    }
    if (!dec.feed(in.data(), got)) break;
    for (;;) {
      size_t bytes = 0;
      Decoder::Result r = dec.read(out.data(), out.size(), bytes);
      long rate = 0;
      int channels = 0;
      if (r == Decoder::Result::kNewFormat && dec.format(rate, channels)) {
        if (!output_.same_format(rate, channels)) {
          // The station has told its name with its headers, before any audio.
          {
            std::lock_guard lock(mu_);
            output_.name_media(!info_.station.empty() ? info_.station : url);
          }
          output_.start(rate, channels);
        }
        describe = true;
      }
      if (bytes > 0 && output_.running()) {
        // "What plays" is known only once audio has been decoded.
        if (describe) {
          describe = false;
          std::string what = dec.describe();
          update(gen, [&](Info& i) { i.status = what; });
        }
        if (!output_.play(out.data(), bytes, pacing)) {
          interrupted = true;
          break;
        }
      }
      // Leaves only the inner loop: the decoder then gets the next bytes from pop().
      if (r == Decoder::Result::kNeedMore || r == Decoder::Result::kDone) break;
      // Feeding resynchronises on the next frame header by itself.
      if (r == Decoder::Result::kError) break;
    }
  }
  reader->abort();
  {
    std::lock_guard lock(mu_);
    if (stream_ == reader) stream_.reset();
  }
  reader.reset();
  output_.end(interrupted ? nullptr : &pacing);
  update(gen, [](Info& i) { i.status.clear(); });
}

}  // namespace q

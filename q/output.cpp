#include "q/output.h"

#include <out123.h>
#if Q_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif

#include <string_view>

#include "pm/clock.h"

namespace q {

namespace {

// Never let libout123 choose: without a sound server some of its candidates
// hang instead of failing.
constexpr const char* kSoundSystem = "pulse,alsa";

// Pacing that fell this far behind (the process was stopped, the disk
// stalled) starts again from now instead of rushing to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(500);

// How far a live device may run ahead of the clock: more than any device
// buffer, so that the pacing never starves it.
constexpr auto kDeviceLead = std::chrono::milliseconds(1500);

// Paced outputs take four seconds of audio per wake-up: a decoder that wakes
// with cold caches spends about as much CPU as decoding a tenth of a second,
// so one wake-up per frame would double the cost. A live device gets quarter
// seconds, so that a stop is heard at once.
constexpr unsigned kPacedChunkMs = 4000;
constexpr unsigned kLiveChunkMs = 250;

}  // namespace

std::string sound_properties(const char* given) {
  std::string props = "media.role=music application.icon_name=";
  props += kSoundIcon;
  // What the user set comes last, so that it wins.
  if (given != nullptr && given[0] != '\0') {
    props += ' ';
    props += given;
  }
  return props;
}

OutputSpec OutputSpec::parse(const char* text) {
  OutputSpec spec;
  std::string s = text ? text : "";
  size_t colon = s.find(':');
  spec.driver = s.substr(0, colon);
  if (colon != std::string::npos) spec.device = s.substr(colon + 1);
  return spec;
}

Output::Output(OutputSpec spec) : spec_(std::move(spec)) {}

Output::~Output() {
  end(nullptr);
  end_pulse(false);
  if (ao_ != nullptr) out123_del(ao_);
}

bool Output::open_device() {
  if (open_) return true;
  if (ao_ == nullptr) {
    ao_ = out123_new();
    if (ao_ == nullptr) return false;
    out123_param_int(ao_, OUT123_ADD_FLAGS, OUT123_QUIET);
    // The sound server's mixer lists the engine under the program's name.
    out123_param_string(ao_, OUT123_NAME, kSoundName);
  }
  const char* driver = spec_.driver.empty() ? kSoundSystem : spec_.driver.c_str();
  const char* device = spec_.device.empty() ? nullptr : spec_.device.c_str();
  // Trust the return value only: the error code may stay 0 on failure.
  open_ = out123_open(ao_, driver, device) == 0;
  return open_;
}

bool Output::start_pulse(long rate, int channels) {
#if Q_HAVE_PULSE
  // libout123 has found a running server (it never starts one); its own
  // stream would be named "via out123" whatever plays.
  char* name = nullptr;
  char* dev = nullptr;
  if (out123_driver_info(ao_, &name, &dev) != 0 || name == nullptr ||
      std::string_view(name) != "pulse" || rate <= 0 || channels <= 0 || channels > 255)
    return false;
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = static_cast<uint32_t>(rate);
  spec.channels = static_cast<uint8_t>(channels);
  const std::string media = media_name_.empty() ? std::string(kSoundName) : media_name_;
  int error = 0;
  pulse_ = pa_simple_new(nullptr, kSoundName, PA_STREAM_PLAYBACK, nullptr, media.c_str(), &spec,
                         nullptr, nullptr, &error);
  return pulse_ != nullptr;
#else
  (void)rate;
  (void)channels;
  return false;
#endif
}

void Output::end_pulse(bool played_out) {
#if Q_HAVE_PULSE
  if (pulse_ == nullptr) return;
  int error = 0;
  if (played_out) {
    pa_simple_drain(pulse_, &error);
  } else {
    pa_simple_flush(pulse_, &error);
  }
  pa_simple_free(pulse_);
  pulse_ = nullptr;
#else
  (void)played_out;
#endif
}

void Output::start(long rate, int channels) {
  if (running_) end(nullptr);
  device_ = false;
  if (open_device() && spec_.driver.empty() && start_pulse(rate, channels)) {
    device_ = true;
    live_ = true;
  } else if (open_device()) {
    if (out123_start(ao_, rate, channels, MPG123_ENC_SIGNED_16) == 0) {
      long flags = 0;
      out123_getparam_int(ao_, OUT123_PROPFLAGS, &flags);
      char* name = nullptr;
      char* dev = nullptr;
      out123_driver_info(ao_, &name, &dev);
      device_ = true;
      // The dummy driver calls itself live but takes everything at once.
      live_ = (flags & OUT123_PROP_LIVE) != 0 && !(name && std::string_view(name) == "dummy");
    } else {
      // Try the device again with the next run; this one plays silently.
      out123_close(ao_);
      open_ = false;
    }
  }
  running_ = true;
  rate_ = rate;
  channels_ = channels;
  chunk_bytes_ = static_cast<size_t>(rate) * static_cast<size_t>(channels) * 2 *
                 (device_ && live_ ? kLiveChunkMs : kPacedChunkMs) / 1000;
  queued_.clear();
  queued_.reserve(chunk_bytes_ + 16384);
  t0_ = std::chrono::steady_clock::now();
  frames_ = 0;
}

std::chrono::steady_clock::time_point Output::due(unsigned long long frames) const {
  return t0_ + pm::clock::to_real(
                   static_cast<ULONG>(frames * 1000u / static_cast<unsigned long long>(rate_)));
}

void Output::write_device(const unsigned char* data, size_t bytes) {
#if Q_HAVE_PULSE
  if (device_ && pulse_ != nullptr) {
    int error = 0;
    // The server died under us: carry on into the silent sink.
    if (pa_simple_write(pulse_, data, bytes, &error) < 0) {
      pa_simple_free(pulse_);
      pulse_ = nullptr;
      device_ = false;
    }
    return;
  }
#endif
  size_t done = 0;
  while (device_ && done < bytes) {
    size_t n = out123_play(ao_, const_cast<unsigned char*>(data) + done, bytes - done);
    if (n == 0) {
      // The device died under us: carry on into the silent sink.
      out123_drop(ao_);
      out123_stop(ao_);
      out123_close(ao_);
      open_ = false;
      device_ = false;
    }
    done += n;
  }
}

bool Output::play(const unsigned char* data, size_t bytes, Waiter& waiter) {
  if (!running_) return true;
  queued_.insert(queued_.end(), data, data + bytes);
  return queued_.size() < chunk_bytes_ || flush(waiter);
}

bool Output::flush(Waiter& waiter) {
  auto at = due(frames_);
  auto now = std::chrono::steady_clock::now();
  if (now > at + kMaxLag) {
    t0_ = now;
    frames_ = 0;
    at = now;
  }
  // A live device keeps time by blocking, long before this.
  if (device_ && live_) at -= kDeviceLead;
  if (!waiter.wait_until(at)) return false;
  write_device(queued_.data(), queued_.size());
  frames_ += queued_.size() / (size_t{2} * static_cast<size_t>(channels_));
  queued_.clear();
  return true;
}

void Output::end(Waiter* drain) {
  if (!running_) return;
  bool played_out = drain != nullptr && !queued_.empty() ? flush(*drain) : drain != nullptr;
  // A file or the silent sink is done when the last sample's time has come.
  if (played_out && !(device_ && live_)) played_out = drain->wait_until(due(frames_));
  running_ = false;
  queued_.clear();
  if (!device_) return;
  if (pulse_ != nullptr) {
    end_pulse(played_out);
    device_ = false;
    return;
  }
  if (!played_out) out123_drop(ao_);
  out123_stop(ao_);
  device_ = false;
}

}  // namespace q

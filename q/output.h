// Sound output through libout123, in real time whatever the driver: a live
// device keeps time by blocking; file drivers, the dummy driver and the
// silent sink (used when no device opens) are paced from the platform clock.
// Player thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct out123_struct;
struct pa_simple;

namespace q {

// How the engine's audio is named to the sound server: the program's name
// and the icon of its launcher.
inline constexpr const char* kSoundName = "Lirvan";
inline constexpr const char* kSoundIcon = "lirvan";

// The stream properties for PulseAudio (PULSE_PROP) given the ones already
// set: music, with the program's icon; the given ones override ours.
std::string sound_properties(const char* given);

// Q_OUTPUT=driver[:file], for example "wav:/tmp/out.wav"; unset or empty:
// the sound system.
struct OutputSpec {
  std::string driver;  // a libout123 driver or comma-separated list
  std::string device;  // the file of a file driver; "" for the default device
  static OutputSpec parse(const char* text);
};

// Ends a wait early when what plays is superseded.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // False when woken before `until` because playback must stop.
  virtual bool wait_until(std::chrono::steady_clock::time_point until) = 0;
};

class Output {
 public:
  explicit Output(OutputSpec spec);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // What the sound server's mixer shows for the runs started from now on:
  // the song's title, the station's name.
  void name_media(std::string name) { media_name_ = std::move(name); }
  // Starts a run of signed 16-bit audio; ends a running one first.
  void start(long rate, int channels);
  bool running() const { return running_; }
  bool same_format(long rate, int channels) const {
    return running_ && rate == rate_ && channels == channels_;
  }
  // Plays the bytes; false when `waiter` interrupted the pacing.
  bool play(const unsigned char* data, size_t bytes, Waiter& waiter);
  // Ends the run and closes the device, so that a file output is complete.
  // With a waiter, what is still queued plays out in time first; without,
  // it is dropped.
  void end(Waiter* drain);

 private:
  bool open_device();
  // A PulseAudio stream of our own, named after the media; false when the
  // sound system is not PulseAudio or the stream cannot be had.
  bool start_pulse(long rate, int channels);
  void end_pulse(bool played_out);
  // Sends the queued audio once its time has come.
  bool flush(Waiter& waiter);
  void write_device(const unsigned char* data, size_t bytes);
  std::chrono::steady_clock::time_point due(unsigned long long frames) const;

  OutputSpec spec_;
  out123_struct* ao_ = nullptr;
  pa_simple* pulse_ = nullptr;  // this run's stream, instead of libout123's
  std::string media_name_;
  bool open_ = false;    // a driver is loaded
  bool device_ = false;  // this run goes to the device, else to the silent sink
  bool live_ = false;    // the device keeps time itself
  bool running_ = false;
  long rate_ = 0;
  int channels_ = 0;
  // Audio goes out in chunks, one wake-up each, not one per frame.
  std::vector<unsigned char> queued_;
  size_t chunk_bytes_ = 0;
  std::chrono::steady_clock::time_point t0_;
  unsigned long long frames_ = 0;  // sent since t0_
};

}  // namespace q

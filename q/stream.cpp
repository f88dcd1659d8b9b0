/*
 * Fetches a station on one thread and splits the answer into audio, titles and a station name.
 * run() repeats transfer(), which performs a single request through libcurl's multi interface; the
 * callbacks in Transfer classify the body at its first block, then collect a playlist or pass
 * demuxed audio to the events and the feed. A playlist's address goes back to run() as the next
 * URL, while other endings lead to a delayed retry or to closing the feed. The loops, the body
 * callback and the sleep check aborted_ to stop.
 */
#include "q/stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "pm/clock.h"
#include "q/playlist.h"
#include "q/text.h"

namespace q {

namespace {

// Platform milliseconds, so that PM_TIME_SCALE shortens them in tests.
constexpr uint32_t kConnectTimeout = 10000;
constexpr uint32_t kStallTimeout = 15000;   // no byte for this long: the station is gone
constexpr int kReconnects = 3;              // failed attempts in a row before giving up
constexpr uint32_t kReconnectDelay = 1000;  // times the attempt number
constexpr int kMaxPlaylistHops = 5;
// A connection that delivered this much audio played long enough that its
// end is a drop, not a failure to connect: the attempts count starts again.
constexpr uint64_t kGoodRun = 256u << 10;
constexpr size_t kMaxPlaylist = 64u << 10;
constexpr size_t kFeedCapacity = 256u << 10;

long real_ms(uint32_t platform_ms) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // At least 1, because libcurl takes a connect timeout of 0 as its own long default.
  return std::max<long>(1, duration_cast<milliseconds>(pm::clock::to_real(platform_ms)).count());
}

struct Slist {
  curl_slist* list = nullptr;
  explicit Slist(const char* item) { list = curl_slist_append(nullptr, item); }
  ~Slist() { curl_slist_free_all(list); }
  Slist(const Slist&) = delete;
  Slist& operator=(const Slist&) = delete;
};

}  // namespace

bool is_stream_address(std::string_view target) {
  return text::istarts_with(target, "http://") || text::istarts_with(target, "https://");
}

// The state of one request, seen by libcurl's callbacks.
struct StreamReader::Transfer {
  enum class Body { kUnknown, kAudio, kPlaylist };

  Transfer(StreamReader& r, CURL* e) : reader(r), easy(e) {}

  StreamReader& reader;
  CURL* easy;
  icy::Headers headers;
  Body body = Body::kUnknown;
  icy::Demux demux;
  std::string playlist;
  uint64_t audio_bytes = 0;

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    icy::header_line(std::string_view(data, size * count), t->headers);
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (t->reader.aborted_.load()) return 0;  // anything but n ends the transfer
    if (t->body == Body::kUnknown) t->decide(std::string_view(data, n));
    if (t->body == Body::kPlaylist) {
      // An oversized playlist fails the transfer, so run() counts it as a failed attempt; exactly
      // 65536 bytes still fit.
      if (t->playlist.size() + n > kMaxPlaylist) return 0;
      t->playlist.append(data, n);
      return n;
    }
    // Once push() refuses a piece, ok stays false, so later audio pieces of this block are skipped
    // and the 0 returned below ends the transfer.
    bool ok = true;
    t->demux.feed(
        std::span(reinterpret_cast<const uint8_t*>(data), n),
        [&](std::span<const uint8_t> audio) {
          if (!ok) return;
          t->audio_bytes += audio.size();
          t->reader.events_.audio(audio);
          ok = t->reader.feed_.push(audio);
        },
        [&](std::string_view text) {
          icy::Metadata m = icy::parse(text);
          if (m.title) t->reader.events_.title(*m.title);
        });
    return ok ? n : 0;
  }

  // Runs on the first body block, when the headers are complete, so the metadata interval is known
  // before the demuxer sees a byte.
  void decide(std::string_view first) {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    if (playlist::is_playlist(headers, url ? url : "", first)) {
      body = Body::kPlaylist;
      return;
    }
    body = Body::kAudio;
    demux = icy::Demux(headers.metaint);
    if (!headers.name.empty()) reader.events_.station(headers.name);
  }
};

StreamReader::StreamReader(std::string url, StreamEvents& events)
    : url_(std::move(url)), events_(events), feed_(kFeedCapacity), multi_(curl_multi_init()) {}

// The multi handle goes last: abort() wakes it, and the thread uses it until joined.
StreamReader::~StreamReader() {
  abort();
  if (thread_.joinable()) thread_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void StreamReader::start() {
  thread_ = std::thread([this] { run(); });
}

void StreamReader::abort() {
  aborted_.store(true);
  feed_.abort();
  {
    // Taking mu_ after setting the flag closes the gap between a sleeper's test of aborted_ and
    // its wait, in which a notification would be lost.
    std::lock_guard lock(mu_);
    cv_.notify_all();
  }
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

bool StreamReader::sleep(uint32_t platform_ms) {
  std::unique_lock lock(mu_);
  return !cv_.wait_until(lock, pm::clock::deadline(platform_ms), [&] { return aborted_.load(); });
}

void StreamReader::run() {
  std::string url = url_;
  int hops = 0;
  int failures = 0;
  while (!aborted_.load() && multi_ != nullptr) {
    uint64_t audio = 0;
    std::optional<std::string> next = transfer(url, audio);
    if (aborted_.load()) break;
    if (next) {
      // Hops are counted over the reader's whole life, and the sixth playlist ends it. The address
      // found replaces url, so later reconnects go to the stream, not back to the playlist.
      if (++hops > kMaxPlaylistHops) break;
      url = *next;
      continue;
    }
    if (audio >= kGoodRun) failures = 0;
    // With no good run, the waits are 1000, 2000 and 3000 ms, and the fourth failure in a row
    // gives up. After a good run the count restarts at 1, so the wait is 1000 ms.
    if (++failures > kReconnects) break;
    if (!sleep(kReconnectDelay * static_cast<uint32_t>(failures))) break;
  }
  feed_.close();
}

std::optional<std::string> StreamReader::transfer(const std::string& url, uint64_t& audio_bytes) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return std::nullopt;
  auto* multi = static_cast<CURLM*>(multi_);
  Transfer t(*this, easy);
  Slist request_headers("Icy-MetaData: 1");
  Slist aliases("ICY 200 OK");  // SHOUTcast's status line; must live as long as the transfer

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers.list);
  curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, aliases.list);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Lirvan/1.0");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, real_ms(kConnectTimeout));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // This option counts whole seconds and 0 would switch the stall check off, hence at least 1.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, real_ms(kStallTimeout) / 1000));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

  curl_multi_add_handle(multi, easy);
  int running = 1;
  while (!aborted_.load()) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg == CURLMSG_DONE && m->easy_handle == easy) result = m->data.result;
  }
  // The easy handle points at t and both lists, so it is freed before they go out of scope.
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);

  audio_bytes = t.audio_bytes;
  // A playlist cut off midway is not parsed, as its lowest entry may be missing.
  if (t.body == Transfer::Body::kPlaylist && result == CURLE_OK) {
    return playlist::first_stream(t.playlist);
  }
  return std::nullopt;
}

}  // namespace q

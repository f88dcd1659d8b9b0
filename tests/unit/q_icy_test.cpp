// ICY metadata: the demultiplexer on every way a body can be cut into
// chunks, the parser on the texts stations really send, and the headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "q/icy.h"
#include "q/playlist.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One metadata block as a station sends it: length byte, text, NUL padding.
void append_meta(Bytes& out, const std::string& text) {
  // Rounds up to whole 16-byte blocks: the 28 characters of StreamTitle='Artist - Song'; give (28
  // + 15) / 16 = 2. An empty text gives 0 and so only the length byte. Text over 4080 bytes would
  // need more than 255 blocks, and the cast below would wrap the count.
  size_t blocks = (text.size() + 15) / 16;
  out.push_back(static_cast<uint8_t>(blocks));
  out.insert(out.end(), text.begin(), text.end());
  // The text is already in, so this adds only the rest of the last block: 2 * 16 - 28 = 4 zeros
  // for that title.
  out.resize(out.size() + blocks * 16 - text.size(), 0);
}

// Serves both as the expectation built by make_body and as the result of run, which leaves wire
// empty.
struct Body {
  Bytes wire;
  Bytes audio;
  std::vector<std::string> metas;  // non-empty blocks, in order
};

// Audio blocks of `metaint` distinct bytes, each followed by one of `metas`
// ("" = the length byte 0).
Body make_body(size_t metaint, const std::vector<std::string>& metas) {
  Body b;
  uint8_t next = 0;
  for (const std::string& m : metas) {
    for (size_t i = 0; i < metaint; ++i) {
      b.wire.push_back(next);
      b.audio.push_back(next);
      // The sequence (0, 13, 104, 229, ...) runs on across the metadata, so audio that is lost,
      // repeated or mixed with metadata shows up in the comparison.
      next = static_cast<uint8_t>(next * 7 + 13);
    }
    append_meta(b.wire, m);
    // An empty block still puts its length byte on the wire but is not expected back: the
    // demultiplexer must not report it.
    if (!m.empty()) b.metas.push_back(m);
  }
  return b;
}

// One Demux sees all chunks, because its place in the stream has to survive from one feed to the
// next. Audio pieces are joined, so their number does not matter, but each metadata call becomes
// its own entry: a block cut by a chunk border must still arrive as one text. The chunk size must
// not be 0, or the loop would not advance.
Body run(size_t metaint, const Bytes& wire, size_t chunk) {
  q::icy::Demux demux(metaint);
  Body got;
  for (size_t at = 0; at < wire.size(); at += chunk) {
    size_t n = std::min(chunk, wire.size() - at);
    demux.feed(
        std::span(wire.data() + at, n),
        [&](std::span<const uint8_t> a) { got.audio.insert(got.audio.end(), a.begin(), a.end()); },
        [&](std::string_view m) { got.metas.emplace_back(m); });
  }
  return got;
}

TEST(QIcyDemux, SplitsAudioAndMetadataWhereverTheChunksEnd) {
  const std::string longest(4080, 'x');  // 255 blocks of 16: the most a length byte allows
  const std::string title = "StreamTitle='Artist - Song';";
  Body body = make_body(32, {title, "", longest, "", "", "StreamTitle='';", title});
  // With 32 audio bytes per block, a chunk of 32 first ends just before the length byte, 33 just
  // after it and 34 one byte into the text. 4097 ends inside the longest block, and 100000 takes
  // the whole body in one call.
  for (size_t chunk : {1u, 2u, 15u, 16u, 32u, 33u, 34u, 100u, 4097u, 100000u}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    Body got = run(32, body.wire, chunk);
    EXPECT_EQ(got.audio, body.audio);
    EXPECT_EQ(got.metas, body.metas);
  }
}

TEST(QIcyDemux, WithoutIntervalEverythingIsAudio) {
  // With an interval of 1 the second byte would be taken as a length; with 0 nothing may be read
  // as one.
  Bytes wire = {1, 0, 2, 'S', 't', 0};
  Body got = run(0, wire, 4);
  EXPECT_EQ(got.audio, wire);
  EXPECT_TRUE(got.metas.empty());
}

struct ParseCase {
  // nullopt means the key was absent, an empty string that it was there with an empty value.
  std::string text;
  std::optional<std::string> title;
  std::optional<std::string> url;
};

TEST(QIcyParse, ReadsTitlesAsStationsSendThem) {
  // An apostrophe alone does not end a value, nor does a semicolon alone; the pair '; does, or
  // failing that the end of the text. Each control byte turns into one blank, so the length of the
  // gap shows how many there were.
  const ParseCase cases[] = {
      {"StreamTitle='Artist - Song';StreamUrl='http://x/y';", "Artist - Song", "http://x/y"},
      {"StreamTitle='Guns N' Roses - Don't Cry';StreamUrl='';", "Guns N' Roses - Don't Cry", ""},
      {"StreamTitle='It's ''quoted'' ';", "It's ''quoted'' ", std::nullopt},
      {"StreamTitle='No final semicolon'", "No final semicolon", std::nullopt},
      {"StreamTitle='Unterminated", "Unterminated", std::nullopt},
      {"StreamTitle='';", "", std::nullopt},
      {"StreamUrl='http://a';StreamTitle='Second';", "Second", "http://a"},
      {"streamtitle='any case';", "any case", std::nullopt},
      {"StreamTitle='a;b=c';", "a;b=c", std::nullopt},
      {"SomethingElse='v';", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"garbage without pairs", std::nullopt, std::nullopt},
      // Control bytes never reach the front-end, whatever the encoding.
      {"StreamTitle='a\x01"
       "b\x07"
       "c\x1B[31md\re\nf\x7F"
       "g\th';",
       "a b c [31md e f g h", std::nullopt},
      {"StreamTitle='\x1B\xe9\x7F';", " \xC3\xA9 ", std::nullopt},
      {"StreamTitle='Caf\xe9 \x93Live\x94';", "Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D",
       std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    q::icy::Metadata m = q::icy::parse(c.text);
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.url, c.url);
  }
}

TEST(QIcyParse, TitleLongerThanAReplyIsKeptWhole) {
  // Cutting to the reply size is done by q::handle, not by the parser. The text still fits the
  // 4080 bytes one metadata block can carry.
  std::string title(3000, 't');
  EXPECT_EQ(q::icy::parse("StreamTitle='" + title + "';").title, title);
}

TEST(QIcyText, Utf8KeptOtherBytesReadAsWindows1252) {
  EXPECT_EQ(q::icy::to_utf8("Bj\xC3\xB6rk \xE2\x82\xAC"), "Bj\xC3\xB6rk \xE2\x82\xAC");
  // F6 followed by r is not a UTF-8 sequence, so the bytes are read as Windows-1252, where F6 is o
  // with diaeresis and 80 the euro sign. The result equals the line above.
  EXPECT_EQ(q::icy::to_utf8("Bj\xF6rk \x80"), "Bj\xC3\xB6rk \xE2\x82\xAC");
  // An overlong form is not valid UTF-8.
  EXPECT_EQ(q::icy::to_utf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
}

TEST(QIcyText, ArtistIsThePartBeforeTheSeparator) {
  // The first blank-hyphen-blank decides, so later ones stay with the song. A hyphen without
  // blanks does not separate, and nothing before the separator gives nullopt, not an empty name.
  EXPECT_EQ(q::icy::artist_of("Artist Name - Song - Live"), "Artist Name");
  EXPECT_EQ(q::icy::artist_of("Just a show"), std::nullopt);
  EXPECT_EQ(q::icy::artist_of(" - Song"), std::nullopt);
  EXPECT_EQ(q::icy::artist_of("Hyphen-ated"), std::nullopt);
}

TEST(QIcyHeaders, EachResponseStartsAfresh) {
  q::icy::Headers h;
  // A redirect and the final answer pass through the same Headers, as they would on one request;
  // the values checked must be those of the second. Header names match in any case, the blank
  // after the colon is optional, and the line end is not part of the value.
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "icy-metaint: 999\r\n", "Location: /live\r\n",
                           "\r\n", "ICY 200 OK\r\n", "icy-name: Radio \xE9t\xE9\r\n",
                           "ICY-METAINT:16000\r\n", "Content-Type: audio/mpeg\r\n", "\r\n"}) {
    q::icy::header_line(line, h);
  }
  EXPECT_EQ(h.metaint, 16000u);
  EXPECT_EQ(h.name, "Radio \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(h.content_type, "audio/mpeg");
  q::icy::header_line("icy-name: Bad\x07\x1B[2JRadio\x7F\x01\r\n", h);
  EXPECT_EQ(h.name, "Bad  [2JRadio  ");

  // A bad number is refused whole, so 12x does not count as 12. The 0 left behind makes Demux
  // treat the body as plain audio.
  for (const char* bad : {"icy-metaint: -5", "icy-metaint: 12x", "icy-metaint: 99999999999"}) {
    q::icy::Headers b;
    q::icy::header_line(bad, b);
    EXPECT_EQ(b.metaint, 0u) << bad;
  }
}

TEST(QPlaylist, TellsPlaylistsFromAudio) {
  struct Case {
    const char* type;
    size_t metaint;
    const char* url;
    const char* body;
    bool playlist;
  };
  // A definite audio type or a metadata interval outweighs a playlist suffix in the address. With
  // a vague type the suffix counts, query string aside, and then the start of the body, past any
  // byte order mark.
  const Case cases[] = {
      {"audio/x-scpls", 0, "http://h/listen", "x", true},
      {"audio/x-mpegurl; charset=utf-8", 0, "http://h/a", "x", true},
      {"audio/mpeg", 0, "http://h/radio.m3u", "\xFF\xFB", false},
      {"text/plain", 8192, "http://h/a.pls", "[playlist]", false},
      {"text/plain", 0, "http://h/tune.pls?sid=1", "", true},
      {"", 0, "http://h/", "\xEF\xBB\xBF[Playlist]\r\nFile1=http://s/", true},
      {"application/octet-stream", 0, "http://h/", "#EXTM3U\n", true},
      {"text/plain", 0, "http://h/", "http://stream/", true},
      {"", 0, "http://h/", "\xFF\xFB\x90\x00", false},
  };
  for (const Case& c : cases) {
    q::icy::Headers h;
    h.content_type = c.type;
    h.metaint = c.metaint;
    EXPECT_EQ(q::playlist::is_playlist(h, c.url, c.body), c.playlist) << c.type << " " << c.url;
  }
}

TEST(QPlaylist, FindsTheFirstStream) {
  struct Case {
    const char* body;
    std::optional<std::string> first;
  };
  // The entry number decides, not the line order: File1 wins although File2 comes first. Entries
  // that are not http or https are passed over, and a relative path gives no stream since there is
  // no base to resolve it against.
  const Case cases[] = {
      {"[playlist]\r\nNumberOfEntries=2\r\nFile2=http://b/2\r\nFile1=http://a/1\r\n"
       "Title1=One\r\n",
       "http://a/1"},
      {"[playlist]\nfile1=HTTPS://secure/x\n", "HTTPS://secure/x"},
      {"[playlist]\nFile1=rtsp://other\nFile2=http://ok/\n", "http://ok/"},
      {"#EXTM3U\r\n#EXTINF:-1,Station\r\n\r\nhttp://m3u/live\r\nhttp://m3u/backup\r\n",
       "http://m3u/live"},
      {"\xEF\xBB\xBFhttp://bom/\n", "http://bom/"},
      {"#EXTM3U\nrelative/path.mp3\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(q::playlist::first_stream(c.body), c.first) << c.body;
}

}  // namespace

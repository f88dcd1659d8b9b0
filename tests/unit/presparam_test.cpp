// Presentation parameters: storage, inheritance through parents and owners,
// colour index conversion, change notifications and creation blocks.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/win.h"
#include "support/msglog.h"

namespace {

using pmtest::kLogClass;
using pmtest::msglog;

class PresParamTest : public pmtest::WinTest {
 protected:
  HWND make(HWND parent, HWND owner = 0, PVOID presparams = nullptr,
            const pmtest::Handler* h = nullptr) {
    HWND w = WinCreateWindow(parent, kLogClass, "", 0, 0, 0, 10, 10, owner, HWND_TOP, 0,
                             const_cast<pmtest::Handler*>(h), presparams);
    EXPECT_NE(w, 0u);
    return w;
  }

  static void set_text(HWND w, ULONG id, const char* text) {
    ASSERT_TRUE(
        WinSetPresParam(w, id, static_cast<ULONG>(std::strlen(text) + 1), const_cast<char*>(text)));
  }

  static void set_long(HWND w, ULONG id, LONG v) {
    ASSERT_TRUE(WinSetPresParam(w, id, sizeof v, &v));
  }

  // The text value found for id from w, "" when none.
  static std::string text(HWND w, ULONG id, ULONG fs = 0) {
    char buf[64] = {};
    ULONG n = WinQueryPresParam(w, id, 0, nullptr, sizeof buf - 1, buf, fs);
    return std::string(buf, n > 0 ? n - 1 : 0);
  }
};

TEST_F(PresParamTest, InheritsFromParentsAndTopLevelsFromOwners) {
  HWND owner = make(HWND_DESKTOP);
  HWND frame = make(HWND_DESKTOP, owner);
  HWND child = make(frame);
  HWND grandchild = make(child);
  // Owned as well, but a child looks to its parent, never to its owner.
  HWND other_owner = make(HWND_DESKTOP);
  HWND owned_child = make(frame, other_owner);

  set_text(owner, PP_FONTNAMESIZE, "8.Helv");
  set_text(other_owner, PP_FONTNAMESIZE, "10.Courier");
  set_text(other_owner, PP_USER, "owner's own");

  EXPECT_EQ(text(grandchild, PP_FONTNAMESIZE), "8.Helv");
  EXPECT_EQ(text(owned_child, PP_FONTNAMESIZE), "8.Helv");
  EXPECT_EQ(text(owned_child, PP_USER), "");

  // The nearest value wins, and QPF_NOINHERIT looks at the window alone.
  set_text(child, PP_FONTNAMESIZE, "9.WarpSans Bold");
  EXPECT_EQ(text(grandchild, PP_FONTNAMESIZE), "9.WarpSans Bold");
  EXPECT_EQ(text(frame, PP_FONTNAMESIZE), "8.Helv");
  EXPECT_EQ(text(grandchild, PP_FONTNAMESIZE, QPF_NOINHERIT), "");
  EXPECT_EQ(text(child, PP_FONTNAMESIZE, QPF_NOINHERIT), "9.WarpSans Bold");

  // Setting again replaces the value, shorter or longer.
  set_text(child, PP_FONTNAMESIZE, "8.Tms Rmn");
  EXPECT_EQ(text(grandchild, PP_FONTNAMESIZE), "8.Tms Rmn");
  ASSERT_TRUE(WinRemovePresParam(child, PP_FONTNAMESIZE));
  EXPECT_EQ(text(grandchild, PP_FONTNAMESIZE), "8.Helv");
}

TEST_F(PresParamTest, FirstHitAlongTheChainAnswersEitherId) {
  HWND parent = make(HWND_DESKTOP);
  HWND child = make(parent);
  const LONG red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
  set_long(parent, PP_FOREGROUNDCOLOR, red);

  struct Case {
    ULONG id1, id2;
    ULONG want_id;
    LONG want;
  } cases[] = {
      {PP_FOREGROUNDCOLOR, PP_BACKGROUNDCOLOR, PP_FOREGROUNDCOLOR, red},
      {PP_BACKGROUNDCOLOR, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLOR, red},  // id2 when id1 missing
      {0, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLOR, red},
  };
  for (const Case& c : cases) {
    LONG v = 0;
    ULONG id = 0;
    EXPECT_EQ(WinQueryPresParam(child, c.id1, c.id2, &id, sizeof v, &v, 0), sizeof v)
        << c.id1 << "," << c.id2;
    EXPECT_EQ(id, c.want_id);
    EXPECT_EQ(v, c.want);
  }

  // The child's own id2 comes before the parent's id1; at one window id1 comes first.
  set_long(child, PP_BORDERCOLOR, green);
  LONG v = 0;
  ULONG id = 0;
  EXPECT_EQ(WinQueryPresParam(child, PP_FOREGROUNDCOLOR, PP_BORDERCOLOR, &id, sizeof v, &v, 0),
            sizeof v);
  EXPECT_EQ(id, PP_BORDERCOLOR);
  EXPECT_EQ(v, green);
  set_long(child, PP_FOREGROUNDCOLOR, blue);
  EXPECT_EQ(WinQueryPresParam(child, PP_FOREGROUNDCOLOR, PP_BORDERCOLOR, &id, sizeof v, &v, 0),
            sizeof v);
  EXPECT_EQ(id, PP_FOREGROUNDCOLOR);
  EXPECT_EQ(v, blue);

  // Nothing asked, nothing found.
  EXPECT_EQ(WinQueryPresParam(child, 0, 0, &id, sizeof v, &v, 0), 0u);
  EXPECT_EQ(WinQueryPresParam(child, PP_MENUBACKGROUNDCOLOR, PP_SHADOW, nullptr, sizeof v, &v, 0),
            0u);
}

TEST_F(PresParamTest, CopiesAtMostTheBuffer) {
  HWND w = make(HWND_DESKTOP);
  set_text(w, PP_FONTNAMESIZE, "8.Helv");
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(WinQueryPresParam(w, PP_FONTNAMESIZE, 0, nullptr, 4, buf, 0), 4u);
  EXPECT_EQ(std::string(buf, sizeof buf), "8.He####");
  EXPECT_EQ(WinQueryPresParam(w, PP_FONTNAMESIZE, 0, nullptr, sizeof buf, buf, 0), 7u);
  EXPECT_STREQ(buf, "8.Helv");
}

TEST_F(PresParamTest, ColourIndicesBecomeRgbWhenAsked) {
  HWND parent = make(HWND_DESKTOP);
  HWND child = make(parent);
  set_long(parent, PP_BACKGROUNDCOLORINDEX, SYSCLR_SHADOW);
  set_long(parent, PP_FOREGROUNDCOLOR, 0x00FF00);
  const ULONG all = QPF_ID1COLORINDEX | QPF_ID2COLORINDEX | QPF_PURERGBCOLOR;

  LONG v = 0;
  ULONG id = 0;
  EXPECT_EQ(
      WinQueryPresParam(child, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &id, sizeof v, &v, all),
      sizeof v);
  EXPECT_EQ(id, PP_BACKGROUNDCOLORINDEX);
  EXPECT_EQ(v, WinQuerySysColor(HWND_DESKTOP, SYSCLR_SHADOW, 0));

  // Without the flag the index itself comes back.
  EXPECT_EQ(WinQueryPresParam(child, PP_BACKGROUNDCOLORINDEX, 0, &id, sizeof v, &v, 0), sizeof v);
  EXPECT_EQ(v, SYSCLR_SHADOW);

  // An RGB parameter is never taken for an index.
  EXPECT_EQ(
      WinQueryPresParam(child, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, &id, sizeof v, &v, all),
      sizeof v);
  EXPECT_EQ(id, PP_FOREGROUNDCOLOR);
  EXPECT_EQ(v, 0x00FF00);

  // With QPF_NOINHERIT the child has neither.
  EXPECT_EQ(WinQueryPresParam(child, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &id, sizeof v, &v,
                              all | QPF_NOINHERIT),
            0u);
}

TEST_F(PresParamTest, ChangesReachTheWindowAndTheChildrenThatInherit) {
  HWND w = make(HWND_DESKTOP);
  HWND inherits = make(w);
  HWND grandchild = make(inherits);
  HWND own = make(w);
  HWND below_own = make(own);
  HWND owned_top = make(HWND_DESKTOP, w);
  set_text(own, PP_FONTNAMESIZE, "10.Courier");

  // The receivers read the value they now see; a lock held during the send
  // would hang here.
  std::vector<std::string> seen;
  pmtest::Handler reader = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT*) {
    if (msg == WM_PRESPARAMCHANGED && LONGFROMMP(mp1) == PP_FONTNAMESIZE)
      seen.push_back(text(hwnd, PP_FONTNAMESIZE));
    return false;
  };
  pmtest::set_handler(grandchild, reader);

  msglog().watch({WM_PRESPARAMCHANGED});
  msglog().clear();
  set_text(w, PP_FONTNAMESIZE, "8.Helv");
  auto got = msglog().entries();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().hwnd, w);
  for (HWND h : {w, inherits, grandchild, owned_top})
    EXPECT_EQ(msglog().count(h, WM_PRESPARAMCHANGED), 1u) << h;
  for (HWND h : {own, below_own}) EXPECT_EQ(msglog().count(h, WM_PRESPARAMCHANGED), 0u) << h;
  EXPECT_EQ(got.size(), 4u);
  for (const auto& l : got) EXPECT_EQ(l.mp1, PP_FONTNAMESIZE);
  EXPECT_EQ(seen, std::vector<std::string>{"8.Helv"});
  // Depth first: a child right after its parent.
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    if (got[i].hwnd == inherits) {
      EXPECT_EQ(got[i + 1].hwnd, grandchild);
    }
  }

  // Removing tells the same windows once; removing what is gone tells nobody.
  msglog().clear();
  seen.clear();
  ASSERT_TRUE(WinRemovePresParam(w, PP_FONTNAMESIZE));
  EXPECT_EQ(msglog().entries().size(), 4u);
  for (HWND h : {w, inherits, grandchild, owned_top})
    EXPECT_EQ(msglog().count(h, WM_PRESPARAMCHANGED), 1u) << h;
  EXPECT_EQ(seen, std::vector<std::string>{""});
  msglog().clear();
  EXPECT_FALSE(WinRemovePresParam(w, PP_FONTNAMESIZE));
  EXPECT_TRUE(msglog().entries().empty());
}

// A creation block in exactly as many bytes as it holds, so that reading
// past it shows up under the address sanitizer.
class Block {
 public:
  Block& add(ULONG id, ULONG cb, const void* data, size_t present) {
    put(id);
    put(cb);
    raw(data, present);
    return *this;
  }
  Block& add(ULONG id, const char* text) {
    size_t n = std::strlen(text) + 1;
    return add(id, static_cast<ULONG>(n), text, n);
  }
  Block& raw(const void* data, size_t n) {
    const BYTE* p = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  // The block with its cb set to the bytes that follow it.
  std::vector<BYTE> done() {
    ULONG cb = static_cast<ULONG>(bytes_.size() - sizeof cb);
    std::memcpy(bytes_.data(), &cb, sizeof cb);
    return bytes_;
  }

 private:
  void put(ULONG v) { raw(&v, sizeof v); }
  std::vector<BYTE> bytes_ = std::vector<BYTE>(sizeof(ULONG), 0);
};

TEST_F(PresParamTest, CreationBlocksAreReadWithinTheirSize) {
  const LONG rgb = 0x123456;
  LONG v = 0;

  // Good records, then one whose length runs past the end of the block.
  std::vector<BYTE> overlong = Block()
                                   .add(PP_FONTNAMESIZE, "8.Helv")
                                   .add(PP_BACKGROUNDCOLOR, sizeof rgb, &rgb, sizeof rgb)
                                   .add(PP_FOREGROUNDCOLOR, 1000, &rgb, sizeof rgb)
                                   .done();
  HWND w = make(HWND_DESKTOP, 0, overlong.data());
  EXPECT_EQ(text(w, PP_FONTNAMESIZE, QPF_NOINHERIT), "8.Helv");
  EXPECT_EQ(WinQueryPresParam(w, PP_BACKGROUNDCOLOR, 0, nullptr, sizeof v, &v, QPF_NOINHERIT),
            sizeof v);
  EXPECT_EQ(v, rgb);
  EXPECT_EQ(WinQueryPresParam(w, PP_FOREGROUNDCOLOR, 0, nullptr, sizeof v, &v, QPF_NOINHERIT), 0u);

  // A record header cut off by the end of the block.
  const BYTE partial_header[] = {PP_BORDERCOLOR, 0, 0};
  std::vector<BYTE> cut =
      Block().add(PP_FONTNAMESIZE, "8.Helv").raw(partial_header, sizeof partial_header).done();
  HWND w2 = make(HWND_DESKTOP, 0, cut.data());
  EXPECT_EQ(text(w2, PP_FONTNAMESIZE, QPF_NOINHERIT), "8.Helv");
  EXPECT_EQ(WinQueryPresParam(w2, PP_BORDERCOLOR, 0, nullptr, sizeof v, &v, QPF_NOINHERIT), 0u);

  std::vector<BYTE> empty = Block().done();
  HWND w3 = make(HWND_DESKTOP, 0, empty.data());
  EXPECT_EQ(text(w3, PP_FONTNAMESIZE, QPF_NOINHERIT), "");
}

TEST_F(PresParamTest, OwnerLoopsEnd) {
  HWND a = make(HWND_DESKTOP);
  HWND b = make(HWND_DESKTOP, a);
  ASSERT_TRUE(WinSetOwner(a, b));
  LONG v = 0;
  EXPECT_EQ(WinQueryPresParam(a, PP_SHADOW, 0, nullptr, sizeof v, &v, 0), 0u);
  msglog().watch({WM_PRESPARAMCHANGED});
  msglog().clear();
  set_long(a, PP_SHADOW, 0x111111);
  EXPECT_EQ(msglog().count(a, WM_PRESPARAMCHANGED), 1u);
  EXPECT_EQ(msglog().count(b, WM_PRESPARAMCHANGED), 1u);
  EXPECT_EQ(WinQueryPresParam(b, PP_SHADOW, 0, nullptr, sizeof v, &v, 0), sizeof v);
}

TEST_F(PresParamTest, StaleAndSpecialHandlesFail) {
  HWND w = make(HWND_DESKTOP);
  set_text(w, PP_FONTNAMESIZE, "8.Helv");
  ASSERT_TRUE(WinDestroyWindow(w));
  char buf[16];
  const char* font = "8.Helv";
  for (HWND h : {w, HWND_DESKTOP, HWND_OBJECT, HWND(0), HWND(0x7654321)}) {
    EXPECT_FALSE(WinSetPresParam(h, PP_FONTNAMESIZE, 7, const_cast<char*>(font))) << h;
    EXPECT_EQ(WinQueryPresParam(h, PP_FONTNAMESIZE, 0, nullptr, sizeof buf, buf, 0), 0u) << h;
    EXPECT_FALSE(WinRemovePresParam(h, PP_FONTNAMESIZE)) << h;
  }
}

}  // namespace

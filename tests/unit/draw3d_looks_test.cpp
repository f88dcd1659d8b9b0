// What the controls' shared drawing helpers put on the screen, compared
// with pictures taken of them: pointer images stretched by whole and by
// broken factors, the system icons, bevels, grooves and outlines.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "pm/ctl_frame.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/fixture.h"
#include "support/msglog.h"

namespace {

struct LookCase {
  const char* picture;
  PCSZ window_class;
  const char* text;
  ULONG style;
  LONG cx, cy;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.picture;
}

class Draw3dLooks : public pmtest::WinTest, public testing::WithParamInterface<LookCase> {};

TEST_P(Draw3dLooks, ControlMatchesItsPicture) {
  const LookCase& c = GetParam();
  HWND top = pmtest::make_window(HWND_DESKTOP, 50, 50, 120, 90);
  ASSERT_NE(top, 0u);
  HWND w = WinCreateWindow(top, c.window_class, c.text, WS_VISIBLE | c.style, 10, 10, c.cx, c.cy,
                           top, HWND_TOP, 1, nullptr, nullptr);
  ASSERT_NE(w, 0u);
  pmtest::pump(hab_);
  EXPECT_TRUE(pmtest::looks_like(w, c.picture));
  WinDestroyWindow(top);
}

// Pointer 1 of the test resources is 4 x 4; the icon box is at most 32 x 32.
INSTANTIATE_TEST_SUITE_P(
    Draw3d, Draw3dLooks,
    testing::Values(LookCase{"draw3d_pointer_whole", WC_STATIC, "#1", SS_ICON, 32, 32},
                    LookCase{"draw3d_pointer_broken", WC_STATIC, "#1", SS_ICON, 18, 18},
                    LookCase{"draw3d_pointer_uneven", WC_STATIC, "#1", SS_ICON, 40, 22},
                    LookCase{"draw3d_sysicon_app", WC_STATIC, "#10", SS_SYSICON, 32, 32},
                    LookCase{"draw3d_sysicon_information", WC_STATIC, "#11", SS_SYSICON, 32, 32},
                    LookCase{"draw3d_sysicon_question", WC_STATIC, "#12", SS_SYSICON, 32, 32},
                    LookCase{"draw3d_sysicon_error", WC_STATIC, "#13", SS_SYSICON, 32, 32},
                    LookCase{"draw3d_sysicon_warning", WC_STATIC, "#14", SS_SYSICON, 20, 20},
                    LookCase{"draw3d_groupbox", WC_STATIC, "", SS_GROUPBOX, 60, 40},
                    LookCase{"draw3d_halftone_frame", WC_STATIC, "", SS_HALFTONEFRAME, 30, 20},
                    LookCase{"draw3d_button", WC_BUTTON, "", BS_PUSHBUTTON, 50, 24}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.picture); });

}  // namespace

// Painting between a parent and its children: a CS_PARENTCLIP child leaves
// its parent unclipped beneath it and paints again after it, and only
// top-level windows and frame clients are asked to erase.
#include <string>

#include <gtest/gtest.h>

#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/shot.h"

namespace {

constexpr LONG kRed = 0xFF0000;
constexpr LONG kBlue = 0x0000FF;
constexpr LONG kWhite = 0xFFFFFF;

int g_kid_paints[2];
int g_kid_erases[2];

MRESULT EXPENTRY ParentProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL all;
  WinQueryWindowRect(hwnd, &all);
  WinFillRect(hps, &all, kRed);
  WinEndPaint(hps);
  return nullptr;
}

// Draws only a blue outline and answers every erase with TRUE, as the
// status strip's controls do.
MRESULT KidProc(int which, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_PAINT: {
      ++g_kid_paints[which];
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
      GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
      GpiSetColor(hps, kBlue);
      RECTL r;
      WinQueryWindowRect(hwnd, &r);
      POINTL a{0, 0}, b{r.xRight - 1, r.yTop - 1};
      GpiMove(hps, &a);
      GpiBox(hps, DRO_OUTLINE, &b, 0, 0);
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_ERASEBACKGROUND:
      ++g_kid_erases[which];
      return MRFROMLONG(TRUE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
MRESULT EXPENTRY ClipKidProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return KidProc(0, hwnd, msg, mp1, mp2);
}
MRESULT EXPENTRY PlainKidProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return KidProc(1, hwnd, msg, mp1, mp2);
}

// The windows belong to the test's own thread: it answers their messages.
void Pump(HAB hab) {
  QMSG q;
  while (WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &q);
}

TEST(WinPaint, AParentClipChildShowsItsParentAndPaintsAgainAfterIt) {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_TRUE(WinRegisterClass(hab, "PaintParent", ParentProc, 0, 0));
  ASSERT_TRUE(WinRegisterClass(hab, "ClipKid", ClipKidProc, CS_PARENTCLIP, 0));
  ASSERT_TRUE(WinRegisterClass(hab, "PlainKid", PlainKidProc, 0, 0));
  HWND parent = WinCreateWindow(HWND_DESKTOP, "PaintParent", "", WS_VISIBLE, 100, 100, 80, 40,
                                NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
  HWND clip = WinCreateWindow(parent, "ClipKid", "", WS_VISIBLE, 10, 10, 20, 20, parent, HWND_TOP,
                              2, nullptr, nullptr);
  HWND plain = WinCreateWindow(parent, "PlainKid", "", WS_VISIBLE, 50, 10, 20, 20, parent, HWND_TOP,
                               3, nullptr, nullptr);
  Pump(hab);
  const std::string png = ::testing::TempDir() + "win_paint.png";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int clip_before = g_kid_paints[0], plain_before = g_kid_paints[1];
    if (round == 1) {
      // The parent alone: it paints over the parent-clip child, which then
      // paints again; the ordinary child is never touched.
      WinInvalidateRect(parent, nullptr, FALSE);
      Pump(hab);
      EXPECT_EQ(g_kid_paints[0], clip_before + 1);
      EXPECT_EQ(g_kid_paints[1], plain_before);
    }
    Shot shot(parent, png);
    ASSERT_TRUE(shot.ok());
    // Inside the outlines: the parent's red shows through the parent-clip
    // child only; the other keeps the parent out.
    EXPECT_EQ(shot.rgb(20, 20), kRed);
    EXPECT_NE(shot.rgb(60, 20), kRed);
    EXPECT_NE(shot.rgb(60, 20), kWhite);  // no erase of the child's own
    for (LONG x : {10, 50}) {
      EXPECT_EQ(shot.rgb(x, 10), kBlue) << x;
      EXPECT_EQ(shot.rgb(x + 19, 29), kBlue) << x;
    }
    EXPECT_EQ(shot.rgb(5, 5), kRed);
  }
  // Controls are never asked to erase; their TRUE would paint them white.
  EXPECT_EQ(g_kid_erases[0], 0);
  EXPECT_EQ(g_kid_erases[1], 0);

  WinDestroyWindow(clip);
  WinDestroyWindow(plain);
  WinDestroyWindow(parent);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

}  // namespace

// Graphics: presentation spaces, colours, lines and boxes, text, fonts and
// bitmaps. Coordinates are a window's: origin at the lower left, y up, one
// unit per pixel; rectangles exclude their right and top edges.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

using PCCH = const char*;

// ---- Results ----------------------------------------------------------------
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;
inline constexpr LONG GPI_HITS = 2;
inline constexpr LONG GPI_ALTERROR = -1;

// ---- Colour indices ---------------------------------------------------------
// Indices 0 to 16 address the logical colour table; the negative values are
// special. SYSCLR_* (win.h) are accepted wherever a colour index is.
inline constexpr LONG CLR_ERROR = -300;
inline constexpr LONG CLR_FALSE = -6;       // all bits off: black
inline constexpr LONG CLR_TRUE = -5;        // all bits on: white
inline constexpr LONG CLR_DEFAULT = -4;     // SYSCLR_WINDOWTEXT
inline constexpr LONG CLR_BACKGROUND = -3;  // SYSCLR_WINDOW
inline constexpr LONG CLR_BLACK = 0;
inline constexpr LONG CLR_WHITE = 1;
inline constexpr LONG CLR_BLUE = 2;
inline constexpr LONG CLR_RED = 3;
inline constexpr LONG CLR_PINK = 4;
inline constexpr LONG CLR_GREEN = 5;
inline constexpr LONG CLR_CYAN = 6;
inline constexpr LONG CLR_YELLOW = 7;
inline constexpr LONG CLR_NEUTRAL = 8;
inline constexpr LONG CLR_DARKGRAY = 9;
inline constexpr LONG CLR_DARKBLUE = 10;
inline constexpr LONG CLR_DARKRED = 11;
inline constexpr LONG CLR_DARKPINK = 12;
inline constexpr LONG CLR_DARKGREEN = 13;
inline constexpr LONG CLR_DARKCYAN = 14;
inline constexpr LONG CLR_BROWN = 15;
inline constexpr LONG CLR_PALEGRAY = 16;

// GpiCreateLogColorTable options and formats.
inline constexpr ULONG LCOL_RESET = 0x0001;      // back to the default table first
inline constexpr ULONG LCOL_PURECOLOR = 0x0004;  // accepted; every colour is pure
inline constexpr LONG LCOLF_DEFAULT = 0;         // index mode, default table
inline constexpr LONG LCOLF_INDRGB = 1;          // pairs of (index, 0xRRGGBB)
inline constexpr LONG LCOLF_CONSECRGB = 2;       // 0xRRGGBB values from lStart on
inline constexpr LONG LCOLF_RGB = 3;             // colours are 0xRRGGBB themselves

// Foreground and background mixes.
inline constexpr LONG FM_DEFAULT = 0;
inline constexpr LONG FM_OVERPAINT = 1;
inline constexpr LONG FM_LEAVEALONE = 2;
inline constexpr LONG BM_DEFAULT = 0;  // BM_LEAVEALONE
inline constexpr LONG BM_OVERPAINT = 1;
inline constexpr LONG BM_LEAVEALONE = 2;

// ---- Boxes ------------------------------------------------------------------
inline constexpr LONG DRO_FILL = 1;
inline constexpr LONG DRO_OUTLINE = 2;
inline constexpr LONG DRO_OUTLINEFILL = 3;

// ---- Presentation spaces ----------------------------------------------------
// A PS of a window, clipped to its visible part. WinGetPS(HWND_DESKTOP) gives
// one that answers font queries and draws nothing.
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
// Takes and validates the update region; hps NULLHANDLE makes a new PS.
// prclPaint (may be null) receives the bounding box of the update area.
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);

// ---- Colours ----------------------------------------------------------------
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            const LONG* alTable);
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiQueryBackColor(HPS hps);
BOOL GpiSetMix(HPS hps, LONG lMixMode);
LONG GpiQueryMix(HPS hps);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);
LONG GpiQueryBackMix(HPS hps);
// 0xRRGGBB of a colour in the PS's current mode, or -1.
LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColor);

// ---- Lines, boxes, pels -----------------------------------------------------
BOOL GpiMove(HPS hps, const POINTL* pptl);
BOOL GpiSetCurrentPosition(HPS hps, const POINTL* pptl);
BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptl);
// From the current position to the point, both end pixels included.
LONG GpiLine(HPS hps, const POINTL* pptl);
LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL* aptl);
// From the current position to the corner, both included; hRound and vRound
// are the full axes of the corner ellipses (0 = square corners).
LONG GpiBox(HPS hps, LONG lControl, const POINTL* pptlCorner, LONG lHRound, LONG lVRound);
LONG GpiSetPel(HPS hps, const POINTL* pptl);
// The colour of a pel in the PS's mode (the nearest table index in index mode).
LONG GpiQueryPel(HPS hps, const POINTL* pptl);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);

// ---- Text -------------------------------------------------------------------
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_QUERYEXTENT = 0x0002;
inline constexpr ULONG DT_UNDERSCORE = 0x0010;
inline constexpr ULONG DT_STRIKEOUT = 0x0020;
inline constexpr ULONG DT_TEXTATTRS = 0x0040;
inline constexpr ULONG DT_EXTERNALLEADING = 0x0080;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_HALFTONE = 0x1000;
inline constexpr ULONG DT_MNEMONIC = 0x2000;
inline constexpr ULONG DT_WORDBREAK = 0x4000;
inline constexpr ULONG DT_ERASERECT = 0x8000;

// Texts are in the system code page, UTF-8: drawn and measured as UTF-8,
// with each byte of a run that is no valid UTF-8 shown as its Windows-1252
// character. Counts (cchText, lCount and the answers) are bytes.
//
// One line of text in a rectangle; returns the number of bytes processed
// (with DT_WORDBREAK, the whole words that fit). cchText -1 means
// zero-terminated.
LONG WinDrawText(HPS hps, LONG cchText, PCCH pchText, PRECTL prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd);
// Text with its baseline starting at the point; moves the current position
// to the end of the text.
LONG GpiCharStringAt(HPS hps, const POINTL* pptl, LONG lCount, PCCH pchString);
LONG GpiCharString(HPS hps, LONG lCount, PCCH pchString);

inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;
// Corners of the text's box and the start of the next string, relative to
// the start point on the baseline.
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCCH pchString, LONG lCount2, PPOINTL aptlPoints);

// ---- Fonts ------------------------------------------------------------------
inline constexpr ULONG QF_PUBLIC = 0x0001;
inline constexpr ULONG QF_PRIVATE = 0x0002;

inline constexpr USHORT FM_SEL_ITALIC = 0x0001;
inline constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FM_SEL_STRIKEOUT = 0x0004;
inline constexpr USHORT FM_SEL_BOLD = 0x0008;
inline constexpr USHORT FM_TYPE_FIXED = 0x0001;
inline constexpr USHORT FM_TYPE_OUTLINE = 0x0002;

inline constexpr ULONG FACESIZE = 32;

// Sizes in pixels at 96 dpi.
struct FONTMETRICS {
  CHAR szFamilyname[FACESIZE];
  CHAR szFacename[FACESIZE];
  LONG lEmHeight;
  LONG lXHeight;
  LONG lMaxAscender;
  LONG lMaxDescender;
  LONG lLowerCaseAscent;
  LONG lLowerCaseDescent;
  LONG lInternalLeading;
  LONG lExternalLeading;
  LONG lAveCharWidth;
  LONG lMaxCharInc;
  LONG lEmInc;
  LONG lMaxBaselineExt;
  SHORT sXDeviceRes;
  SHORT sYDeviceRes;
  SHORT sNominalPointSize;  // decipoints
  USHORT fsType;
  USHORT fsSelection;
  USHORT usCodePage;
  LONG lMatch;
};
using PFONTMETRICS = FONTMETRICS*;

// Installed faces whose family is pszFacename (case-insensitive; "Helv",
// "Tms Rmn" and the like count the family they stand for; null = all).
// *pcFonts in: how many records to fill; out: how many were. Returns how
// many matching faces were not returned, GPI_ALTERROR on failure.
LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG pcFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics);
// Metrics of the PS's current font; copies at most lMetricsLength bytes.
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);

// ---- Bitmaps ----------------------------------------------------------------
inline constexpr ULONG DBM_NORMAL = 0x0000;
inline constexpr ULONG DBM_INVERT = 0x0001;
inline constexpr ULONG DBM_HALFTONE = 0x0002;
inline constexpr ULONG DBM_STRETCH = 0x0004;
inline constexpr ULONG DBM_IMAGEATTRS = 0x0008;

// A bitmap resource of the program; cx, cy 0 = its own size, else scaled to
// exactly cx by cy.
HBITMAP GpiLoadBitmap(HPS hps, HMODULE hmod, ULONG idBitmap, LONG cx, LONG cy);
BOOL GpiDeleteBitmap(HBITMAP hbm);
BOOL GpiQueryBitmapSize(HBITMAP hbm, SIZEL* psizl);
// Draws the part pwrcSrc (null = all, bitmap coordinates) with its lower
// left at *pptlDst, or stretched into the RECTL pptlDst points to when fl
// has DBM_STRETCH. Colour bitmaps ignore clrFore and clrBack.
BOOL WinDrawBitmap(HPS hpsDst, HBITMAP hbm, const RECTL* pwrcSrc, const POINTL* pptlDst,
                   LONG clrFore, LONG clrBack, ULONG fl);

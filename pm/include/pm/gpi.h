// Graphics: presentation spaces, colours, lines and boxes, text, fonts and
// bitmaps. Coordinates are a window's: origin at the lower left, y up, one
// unit per pixel; rectangles exclude their right and top edges.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

using PCCH = const char*;

// A signed 16.16 fixed-point number.
using FIXED = LONG;
constexpr FIXED MAKEFIXED(SHORT intpart, USHORT fractpart) {
  return static_cast<FIXED>((static_cast<ULONG>(static_cast<USHORT>(intpart)) << 16) | fractpart);
}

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
inline constexpr LONG FM_INVERT = 3;   // every pel drawn turns to its opposite colour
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
// The mix applies to lines, boxes, pels, arcs and paths; FM_INVERT draws
// without a colour.
BOOL GpiSetMix(HPS hps, LONG lMixMode);
LONG GpiQueryMix(HPS hps);
BOOL GpiSetBackMix(HPS hps, LONG lMixMode);
LONG GpiQueryBackMix(HPS hps);
// 0xRRGGBB of a colour in the PS's current mode, or -1.
LONG GpiQueryRGBColor(HPS hps, ULONG flOptions, LONG lColor);

// ---- World coordinates -----------------------------------------------------
// The Gpi calls that take points (lines, boxes, pels, arcs, paths and the
// current position) take them in world coordinates, which the model
// transform maps onto the window: x' = x * M11 + y * M21 + M31,
// y' = x * M12 + y * M22 + M32. It starts as the identity. Win* calls take
// window coordinates. A transform that scales lets a figure sit between
// pels; shapes are still drawn in whole pels, without smoothing. Text is
// placed by it but keeps its size.
struct MATRIXLF {
  FIXED fxM11;
  FIXED fxM12;
  LONG lM13;  // 0
  FIXED fxM21;
  FIXED fxM22;
  LONG lM23;  // 0
  LONG lM31;
  LONG lM32;
  LONG lM33;  // 1
};
using PMATRIXLF = MATRIXLF*;
inline constexpr LONG TRANSFORM_REPLACE = 0;  // the matrix given becomes the transform
inline constexpr LONG TRANSFORM_ADD = 1;      // applied after the transform there is
inline constexpr LONG TRANSFORM_PREEMPT = 2;  // applied before it
// lCount elements of the matrix from the first; the rest are the identity's.
BOOL GpiSetModelTransformMatrix(HPS hps, LONG lCount, const MATRIXLF* pmatlf, LONG lOptions);
BOOL GpiQueryModelTransformMatrix(HPS hps, LONG lCount, PMATRIXLF pmatlf);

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

// ---- Arcs ---------------------------------------------------------------------
// The shape of arcs: the unit ellipse x = P cos t + R sin t, y = S cos t +
// Q sin t (world units), scaled by each call's multiplier. Starts as
// P = Q = 1, R = S = 0: circles of radius multiplier.
struct ARCPARAMS {
  LONG lP;
  LONG lQ;
  LONG lR;
  LONG lS;
};
using PARCPARAMS = ARCPARAMS*;
BOOL GpiSetArcParams(HPS hps, const ARCPARAMS* parcpArcParams);
BOOL GpiQueryArcParams(HPS hps, PARCPARAMS parcpArcParams);
// A whole ellipse around the current position; lControl is DRO_FILL,
// DRO_OUTLINE or DRO_OUTLINEFILL, as for boxes; outlines outside a path are
// one pel wide. In a path it is a closed figure of its own. The position
// stays.
LONG GpiFullArc(HPS hps, LONG lControl, FIXED fxMultiplier);
// A line from the current position to the arc's start, then the arc from
// fxStartAngle through fxSweepAngle degrees (counter-clockwise for
// positive sweeps, in world coordinates), one pel wide outside a path. The
// position moves to the end.
LONG GpiPartialArc(HPS hps, const POINTL* pptlCenter, FIXED fxMultiplier, FIXED fxStartAngle,
                   FIXED fxSweepAngle);

// ---- Paths ----------------------------------------------------------------------
// Between GpiBeginPath and GpiEndPath, lines and arcs draw nothing and are
// collected into the path instead; the path is then filled or stroked once,
// which uses it up. idPath is 1. Paths are drawn in whole pels, with the
// colour and mix of lines: a pel is drawn when its centre is inside. A
// point with whole window coordinates is a pel's centre, as for lines.
// Boxes in a path add their outline, square-cornered.
inline constexpr LONG FPATH_ALTERNATE = 0;  // a point inside an odd number of outlines is inside
inline constexpr LONG FPATH_WINDING = 2;    // nonzero winding
BOOL GpiBeginPath(HPS hps, LONG idPath);
BOOL GpiEndPath(HPS hps);
// Closes the figure being built with a line back to its first point.
BOOL GpiCloseFigure(HPS hps);
LONG GpiFillPath(HPS hps, LONG idPath, LONG lOptions);
// Strokes with the geometric width, ends and joins below.
LONG GpiStrokePath(HPS hps, LONG idPath, ULONG flOptions);

// Geometric lines, for stroked paths: width in world units (starts at 1),
// ends and joins.
inline constexpr LONG LINEEND_DEFAULT = 0;  // LINEEND_FLAT
inline constexpr LONG LINEEND_FLAT = 1;
inline constexpr LONG LINEEND_SQUARE = 2;
inline constexpr LONG LINEEND_ROUND = 3;
inline constexpr LONG LINEJOIN_DEFAULT = 0;  // LINEJOIN_BEVEL
inline constexpr LONG LINEJOIN_BEVEL = 1;
inline constexpr LONG LINEJOIN_ROUND = 2;
inline constexpr LONG LINEJOIN_MITRE = 3;
BOOL GpiSetLineWidthGeom(HPS hps, LONG lLineWidth);
LONG GpiQueryLineWidthGeom(HPS hps);
BOOL GpiSetLineEnd(HPS hps, LONG lLineEnd);
LONG GpiQueryLineEnd(HPS hps);
BOOL GpiSetLineJoin(HPS hps, LONG lLineJoin);
LONG GpiQueryLineJoin(HPS hps);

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

inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr LONG BBO_OR = 0;
inline constexpr LONG BBO_AND = 1;
inline constexpr LONG BBO_IGNORE = 2;
// Copies the source rectangle of a bitmap (aptlPoints[2], [3]: lower left
// and upper right, exclusive, inside the bitmap) into the target rectangle
// (aptlPoints[0], [1], world coordinates, exclusive), stretching it; lCount
// is 4. The bitmap's transparent parts leave the target as it was.
// Whole-number enlargements repeat each pel; other sizes are filtered, and
// the picture's edges fade out rather than repeating. lRop is ROP_SRCCOPY;
// the BBO_* options are accepted and all scale the same way.
LONG GpiWCBitBlt(HPS hpsTarget, HBITMAP hbmSource, LONG lCount, const POINTL* aptlPoints, LONG lRop,
                 ULONG flOptions);

// The pictures of a pointer loaded from a resource. hbmColor is its colour
// picture, with its transparency; it belongs to the pointer and must not be
// deleted. FALSE for system pointers, which the display draws, and for
// stale handles.
struct POINTERINFO {
  ULONG fPointer;  // TRUE: a pointer, FALSE: an icon; ours are all TRUE
  LONG xHotspot;   // from the lower left
  LONG yHotspot;
  HBITMAP hbmPointer;  // 0: the colour picture carries the mask
  HBITMAP hbmColor;
  HBITMAP hbmMiniPointer;  // 0
  HBITMAP hbmMiniColor;    // 0
};
using PPOINTERINFO = POINTERINFO*;
BOOL WinQueryPointerInfo(HPOINTER hptr, PPOINTERINFO pPointerInfo);

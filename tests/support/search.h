// LM_SEARCHSTRING cases, for every window that answers it the list box's way.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_listbox.h"
#include "pm/win.h"

struct SearchCase {
  USHORT flags;
  LONG start;
  const char* text;
  LONG want;
};

inline LONG search_string(HWND hwnd, USHORT flags, LONG start, const char* text) {
  return static_cast<LONG>(
      LONGFROMMR(WinSendMsg(hwnd, LM_SEARCHSTRING, MPFROM2LONG(flags, static_cast<ULONG>(start)),
                            const_cast<char*>(text))));
}

// Each case, then a search for no text at all, which is an error.
inline void expect_searches(HWND hwnd, const std::vector<SearchCase>& cases) {
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "flags " << c.flags << " from " << c.start << " '" << c.text << "'");
    EXPECT_EQ(search_string(hwnd, c.flags, c.start, c.text), c.want);
  }
  EXPECT_EQ(search_string(hwnd, 0, LIT_FIRST, nullptr), LIT_ERROR);
}

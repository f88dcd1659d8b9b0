// Remove in the program's own Find Songs window: 50,000 selected rows (every
// other one) of 100,000 removed, against building the 50,000 rows that
// remain, row by row as a search inserts them. Medians of five runs.
// Target: remove <= 2x build.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/state.h"
#include "finder/find_actions.h"
#include "finder/find_songs.h"
#include "finder/find_state.h"
#include "pm/ctl_listbox.h"
#include "pm/win.h"
#include "program_window.h"
#include "report.h"

namespace {

// Sets up a main window and the Find Songs window on one thread, then times list messages sent
// straight to the results list. Each run times a half-size build, refills the list in full,
// selects every other row and times the removal. The ratio is taken within a run, and a wrong row
// count ends the runs with exit code 1.
constexpr int kRows = 100000;
constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

std::string Row(int i) {
  const std::string name = "Track " + std::to_string(i) + ".mp3";
  // Byte 2 ends each field. The literals are split where a hex digit follows, since "\x024" would
  // read as one escape. Row 250 lies in "M:\Artist 2\".
  return name + "\x02M:\\Artist " + std::to_string(i / 100) + "\\" + name +
         "\x02"
         "4,130\x02Title\x02"
         "Artist\x02"
         "Album\x02"
         "1999\x02Rock\x02";
}

// Empties the list before the clock starts, so only the inserts count. Step 2 inserts rows 0, 2,
// up to 99,998.
double Build(HWND list, const std::vector<std::string>& rows, int step) {
  WinSendMsg(list, LM_DELETEALL, nullptr, nullptr);
  const auto start = Clock::now();
  for (size_t i = 0; i < rows.size(); i += static_cast<size_t>(step))
    WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)),
               MPFROMP(const_cast<char*>(rows[i].c_str())));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  bench::MakeMainWindow(hab, hmq);
  if (!CreateFindSongs(g_app.client, "C:\\*.mp3", "C:\\tmp")) {
    std::fprintf(stderr, "could not make the Find Songs window\n");
    return 1;
  }
  HWND list = g_find.results_list;
  std::vector<std::string> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.push_back(Row(i));

  std::vector<double> ratios;
  bool ok = true;
  for (int run = 0; run < kRuns && ok; ++run) {
    const double build = Build(list, rows, 2);
    Build(list, rows, 1);
    // Odd rows are selected, so no two are adjacent and the even rows the timed build inserted are
    // what remains.
    for (int i = 1; i < kRows; i += 2)
      WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(i)), MPFROMSHORT(TRUE));
    const auto start = Clock::now();
    RemoveSelectedRows(list);
    const double remove = std::chrono::duration<double>(Clock::now() - start).count();
    const LONG left = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
    ok = left == kRows / 2;
    std::printf("remove %.0f ms, build %.0f ms, %ld rows left\n", remove * 1e3, build * 1e3,
                static_cast<long>(left));
    ratios.push_back(remove / build);
  }
  if (ok) std::printf("remove/build %.2f (target <= 2.00)\n", bench::median(ratios));
  // The windows go before the queue they were created on.
  WinDestroyWindow(g_find.frame);
  WinDestroyWindow(g_app.frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return ok ? 0 : 1;
}

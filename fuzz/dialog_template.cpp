// The dialog template parser: any text is a dialog or an error, never a
// crash, and a parsed dialog's parameter blocks can always be built.
#include "dlg/dlg_template.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto dialog = pm::dlg::parse_dialog(fuzz::text(data, size), &error);
  if (!dialog) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  (void)pm::dlg::presparam_block(dialog->presparams);
  for (const auto& c : dialog->controls) (void)pm::dlg::presparam_block(c.presparams);
  return 0;
}
